// A parameterless procedure with the object it acts on: what the PC kept as a
// far code pointer (an exit hook, an exit procedure, an interrupt vector) and
// what a program with no globals needs to call back into its own state.
#pragma once

namespace velko {

struct Procedure {
  void (*function)(void* context) = nullptr;
  void* context = nullptr;

  constexpr explicit operator bool() const { return function != nullptr; }
  void operator()() const { function(context); }
  constexpr bool operator==(const Procedure&) const = default;
};

// A procedure that calls a member function of object:
//   Procedure p = BindProcedure<&Driver::Shutdown>(driver);
template <auto Method, class Object>
constexpr Procedure BindProcedure(Object& object) {
  return Procedure{[](void* context) { (static_cast<Object*>(context)->*Method)(); }, &object};
}

// A procedure that calls a free function with object:
//   Procedure p = BindFunction<&RunExitList>(list);
template <auto Function, class Object>
constexpr Procedure BindFunction(Object& object) {
  return Procedure{[](void* context) { Function(*static_cast<Object*>(context)); }, &object};
}

}  // namespace velko
