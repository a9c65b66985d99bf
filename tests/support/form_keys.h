// Key scripts for appgen in the words of its forms, shared by every test that
// walks the dialogue with scripted keys (the headless scenarios, the DOSBox
// cross-check), so that "the typical application" is one script everywhere.
//
// A script type derives from FormKeys<Script> and supplies the primitives:
//   Script& Type(const std::string& text)  typed characters
//   Script& Key(uint8_t character)         one key with a character
//   Script& Extended(uint8_t scanCode)     one extended key (character 0)
//   Script& Snapshot()                     a point where a test compares the
//                                          screen (may do nothing)
#pragma once

#include <cstdint>
#include <string>

#include "console/pc_hardware.h"

namespace velko::test {

template <typename Script>
class FormKeys {
 public:
  Script& TitleKey() { return self().Key('x'); }
  Script& Enter() { return self().Key(key_code::kEnter); }
  // Types a field's answer and leaves it with Enter.
  Script& Field(const std::string& text) {
    self().Type(text);
    return Enter();
  }
  // Leaves count fields as they are.
  Script& Fields(int count) {
    for (int i = 0; i < count; ++i) Enter();
    return self();
  }
  // Turns a Yes/No field to the other answer.
  Script& Flip() { return self().Extended(scan_code::kRight); }
  // Menu item 1 to 6 from the top, then Enter.
  Script& Choose(int item) {
    for (int i = 1; i < item; ++i) self().Extended(scan_code::kDown);
    return Enter();
  }
  Script& QuitAndSave() { return Choose(6); }
  // The personal form with a handle and the rest left empty, and the
  // affiliations form left empty, ending in the menu.
  Script& PersonalAndAffiliations(const std::string& handle) {
    return Field(handle).Fields(8).Fields(9);
  }

  // The typical run: the title, the personal form and the affiliations
  // filled in, the artist role with its Yes/No answers changed, and Quit And
  // Save. Snapshots after the title, after each of the first two forms and
  // before the last Yes/No answer is left.
  Script& TypicalApplication() {
    TitleKey().Snapshot();
    Field("Nyx")
        .Field("Ann Smith")
        .Field("555-123-4567")
        .Field("555-765-4321")
        .Field("Springfield")
        .Field("IL")
        .Field("None yet")
        .Field("Drawing since the eighties  ")  // trailing blanks are kept
        .Field("")                              // the second comment line empty
        .Snapshot();
    Field("former member").Fields(7).Field("courier").Snapshot();
    Choose(2)
        .Field("Paint Program")
        .Field("5 years")
        .Field("3")
        .Field("9")
        .Fields(1)  // ANSi stays Yes
        .Flip()     // VGA No
        .Enter()
        .Flip()  // RIP flipped twice: Yes
        .Flip()
        .Snapshot();
    return Enter().Field("Love ANSI").Field("More to come").QuitAndSave();
  }

 private:
  Script& self() { return static_cast<Script&>(*this); }
};

}  // namespace velko::test
