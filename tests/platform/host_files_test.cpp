/*
 * Saves small files through HostFiles into a scratch directory, then reads that directory back
 * with the standard library and system calls, so the checks rest on what the disk holds. A save
 * runs create, write, close; the tests break it at each of those steps and look for leftovers, for
 * the earlier file and for the error handed back. Some tests let a save replace what stands at its
 * name, while those on the derived fixture have it take an alternative name instead. Processes are
 * forked where a test needs a dead process's number or several savers at once.
 */
#include "platform/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/host/alternative_name.h"
#include "tests/support/scratch_directory.h"

namespace velko {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so injected faults, open handles and noted
// failures do not reach the next one.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { files.SetDirectory(directory); }

  // Gives the first error met: creation's, then the write's, then the close's. The size is
  // narrowed to 16 bits, so content must stay below 65536 bytes.
  uint16_t Save(const PascalString& name, std::string_view content) {
    const FileCreation created = files.Create(name);
    if (created.error) return created.error;
    const uint16_t written = files.Write(
        created.handle, reinterpret_cast<const uint8_t*>(content.data()), uint16_t(content.size()));
    // Closed even after a failed write, so that callers can check that nothing is left behind; the
    // write's error still wins over the close's.
    const uint16_t closed = files.Close(created.handle);
    return written ? written : closed;
  }
  // A missing file reads as "", so a match with non-empty text also proves that the file exists.
  // Binary mode keeps "\r\n" as written.
  std::string Read(const std::string& name) {
    std::ifstream in(directory + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Hidden names are listed too, so a leftover temporary file shows up here. The iterator's order
  // is unspecified, hence the sort.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(directory)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these three matters: directory is initialised from scratch, and files is
  // destroyed before either.
  const test::ScratchDirectory scratch{"files"};
  const std::string directory = scratch.String();
  HostFiles files;
};

TEST_F(HostFilesTest, NamesDosWouldRefuseAreRefusedBeforeAnythingIsCreated) {
  // Path separators, an empty or blank base, control bytes (tab and 0x7F) and a base of dots
  // alone.
  const char* refused[] = {"a/b.VLK",   "..\\x.VLK", ".VLK",  "   .VLK",
                           "tab\t.VLK", "\x7F.VLK",  "...VLK"};
  for (const char* name : refused) {
    EXPECT_EQ(files.Create(PascalString(name)).error, dos_error::kPathNotFound) << name;
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(HostFilesTest, ASavedFileAppearsWhole) {
  EXPECT_EQ(Save("QUO.VLK", "line\r\n"), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QUO.VLK"});
  EXPECT_EQ(Read("QUO.VLK"), "line\r\n");
}

// In code page 437, 0x89 is e with diaeresis and 0x94 is o with diaeresis. Each becomes two bytes
// in UTF-8, so the 7-byte name is 9 bytes long on the host.
TEST_F(HostFilesTest, HighCp437CharactersBecomeUtf8Names) {
  EXPECT_EQ(Save("Z\x89\x94.VLK", "x"), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Z\u00EB\u00F6.VLK"});
}

TEST_F(HostFilesTest, AFailedWriteLeavesNoFileAndKeepsTheEarlierOne) {
  ASSERT_EQ(Save("QUO.VLK", "first"), 0);
  // Set only after the first save has worked. "second" has 6 bytes, so its write runs past the
  // limit of 3.
  files.faults().failAfterBytes = 3;
  EXPECT_EQ(Save("QUO.VLK", "second"), dos_error::kDiskWriteError);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QUO.VLK"});  // no temporary left either
  EXPECT_EQ(Read("QUO.VLK"), "first");
}

// Until it is closed, a file exists only under a temporary path; discarding it must remove that
// one as well.
TEST_F(HostFilesTest, AnUnclosedFileIsDiscarded) {
  const FileCreation created = files.Create(PascalString("HALF.VLK"));
  ASSERT_EQ(created.error, 0);
  const uint8_t bytes[] = {'a', 'b'};
  files.Write(created.handle, bytes, 2);
  EXPECT_NE(std::string(files.PendingTemporaryPath()), "");
  files.DiscardOpenFiles();
  EXPECT_TRUE(Entries().empty());
}

// Writing through the link would change "target"; the save must put a regular file in the link's
// place.
TEST_F(HostFilesTest, ASymbolicLinkAtTheNameIsReplacedNotFollowed) {
  const std::string target = directory + "/target";
  { std::ofstream(target) << "keep"; }
  fs::create_symlink(target, directory + "/LINK.VLK");
  EXPECT_EQ(Save("LINK.VLK", "new"), 0);
  EXPECT_EQ(Read("target"), "keep");
  EXPECT_FALSE(fs::is_symlink(directory + "/LINK.VLK"));
  EXPECT_EQ(Read("LINK.VLK"), "new");
}

// The refusal comes from Create, before any content is written, and leaves no temporary file
// beside the directory.
TEST_F(HostFilesTest, ADirectoryAtTheNameIsRefused) {
  fs::create_directory(directory + "/DIR.VLK");
  EXPECT_EQ(files.Create(PascalString("DIR.VLK")).error, dos_error::kAccessDenied);
  EXPECT_EQ(Entries(), std::vector<std::string>{"DIR.VLK"});
}

TEST_F(HostFilesTest, InjectedRefusalAndCloseFailure) {
  files.faults().refuseCreate = dos_error::kAccessDenied;
  EXPECT_EQ(files.Create(PascalString("A.VLK")).error, dos_error::kAccessDenied);
  // Lifted so that the next save gets as far as its close, where the second fault strikes after a
  // write that worked.
  files.faults().refuseCreate.reset();
  files.faults().failClose = dos_error::kDiskWriteError;
  EXPECT_EQ(Save("A.VLK", "x"), dos_error::kDiskWriteError);
  EXPECT_TRUE(Entries().empty());
}

// Each save that fails is noted once, with its name and the system's reason,
// for the line that tells the user; a save that works notes nothing.
TEST(HostFilesFailures, EachFailedSaveIsNotedOnceWithItsReason) {
  struct Case {
    const char* name;
    // Run after the HostFiles exists and before the creation; it gets that object and the scratch
    // directory's path.
    std::function<void(HostFiles&, const std::string&)> fault;
    const char* dosName;
    std::string sentence;  // "": saved
  };
  // The reasons are the system's texts for ENOSPC, EACCES, EIO, EISDIR and EINVAL. In the last
  // case the escape byte 0x1b must come out as '?', so that the sentence cannot send a control
  // sequence to a terminal.
  const Case cases[] = {
      {"saved", [](HostFiles&, const std::string&) {}, "QUO.VLK", ""},
      {"the disk full", [](HostFiles& f, const std::string&) { f.faults().failAfterBytes = 3; },
       "QUO.VLK", "QUO.VLK was not saved: No space left on device"},
      {"the creation refused",
       [](HostFiles& f, const std::string&) { f.faults().refuseCreate = dos_error::kAccessDenied; },
       "QUO.VLK", "QUO.VLK was not saved: Permission denied"},
      {"the close failing",
       [](HostFiles& f, const std::string&) { f.faults().failClose = dos_error::kDiskWriteError; },
       "QUO.VLK", "QUO.VLK was not saved: Input/output error"},
      {"a directory at the name",
       [](HostFiles&, const std::string& d) { fs::create_directory(d + "/QUO.VLK"); }, "QUO.VLK",
       "QUO.VLK was not saved: Is a directory"},
      {"a name with a control byte", [](HostFiles&, const std::string&) {}, "Q\x1b[2J.VLK",
       "Q?[2J.VLK was not saved: Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory and a HostFiles for each case, so that neither faults nor noted failures add up
    // across the table.
    const test::ScratchDirectory scratch{"failures"};
    HostFiles files(scratch.String());
    c.fault(files, scratch.String());
    const FileCreation created = files.Create(PascalString(c.dosName));
    // A refused creation has no handle to write to. After a failed write the close still runs, and
    // it must not note the same save a second time.
    if (created.error == dos_error::kNone) {
      const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e'};
      files.Write(created.handle, bytes, sizeof bytes);
      files.Close(created.handle);
    }
    if (c.sentence.empty()) {
      EXPECT_TRUE(files.FailedSaves().empty());
      continue;
    }
    ASSERT_EQ(files.FailedSaves().size(), 1u);
    EXPECT_EQ(files.FailedSaves()[0].Sentence(false), c.sentence);
    // The long form names the directory just before the colon: "QUO.VLK was not saved in
    // <directory>: Permission denied".
    EXPECT_EQ(files.FailedSaves()[0].Sentence(true),
              std::string(c.sentence).insert(c.sentence.find(':'), " in " + scratch.String()));
  }
}

TEST_F(HostFilesTest, TheSavedFileKeepsAnEarlierFilesPermissionsAndANewOneFollowsTheUmask) {
  enum class Earlier { kNone, kFile, kSymlinkToFile };
  struct Case {
    const char* name;
    Earlier earlier;
    mode_t earlierMode;
    mode_t umask;
    mode_t expected;
  };
  // A new file gets 0666 less the umask: 022 gives 0644 and 077 gives 0600. An earlier regular
  // file's mode is carried over whatever the umask, but only its permission bits: 04755 becomes
  // 0755.
  const Case cases[] = {
      {"new file, umask 022", Earlier::kNone, 0, 022, 0644},
      {"new file, umask 077", Earlier::kNone, 0, 077, 0600},
      {"earlier 0600 stays private", Earlier::kFile, 0600, 022, 0600},
      {"earlier 0666 whatever the umask", Earlier::kFile, 0666, 077, 0666},
      {"earlier 0640", Earlier::kFile, 0640, 022, 0640},
      {"earlier read-only 0444", Earlier::kFile, 0444, 022, 0444},
      {"set-user-ID not carried", Earlier::kFile, 04755, 022, 0755},
      {"a symbolic link's target lends nothing", Earlier::kSymlinkToFile, 0600, 022, 0644},
  };
  for (const Case& c : cases) {
    const std::string path = directory + "/PERM.VLK";
    // Removes a link itself, not its target, and does not fail when nothing is there, as in the
    // first case.
    fs::remove(path);
    if (c.earlier == Earlier::kFile) {
      std::ofstream(path) << "old";
      // The mode is set by chmod because the one the stream creates the file with is cut by the
      // umask.
      chmod(path.c_str(), c.earlierMode);
    } else if (c.earlier == Earlier::kSymlinkToFile) {
      const std::string target = directory + "/private";
      std::ofstream(target) << "old";
      chmod(target.c_str(), c.earlierMode);
      fs::create_symlink(target, path);
    }
    // The umask belongs to the whole process, so it is changed for the save alone and put back
    // before an assertion can leave the test.
    const mode_t found = umask(c.umask);
    const uint16_t error = Save("PERM.VLK", "new");
    umask(found);
    ASSERT_EQ(error, 0) << c.name;
    struct stat saved {};
    // lstat looks at the name itself; stat would follow a symbolic link left in place and report
    // its target as a regular file.
    ASSERT_EQ(lstat(path.c_str(), &saved), 0) << c.name;
    EXPECT_TRUE(S_ISREG(saved.st_mode)) << c.name;
    // The mask takes in the set-user-ID, set-group-ID and sticky bits, so a carried 04000 would
    // show.
    EXPECT_EQ(saved.st_mode & 07777, c.expected)
        << c.name << std::oct << " got 0" << (saved.st_mode & 07777);
  }
}

TEST_F(HostFilesTest, TheSavedFileKeepsAnEarlierFilesOwnerWherePermitted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const std::string path = directory + "/OWN.VLK";
  std::ofstream(path) << "old";
  // A file newly made by root would belong to user 0, so finding 65534 after the save shows that
  // the owner was carried over.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(Save("OWN.VLK", "new"), 0);
  struct stat saved {};
  ASSERT_EQ(stat(path.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_uid, 65534u);
  EXPECT_EQ(saved.st_gid, 65534u);
}

TEST_F(HostFilesTest, AHardLinkedEarlierFileKeepsItsContentUnderItsOtherName) {
  const std::string path = directory + "/LINKED.VLK";
  std::ofstream(path) << "old";
  // Two names now share one file. The save must put a new file at LINKED.VLK, not write into the
  // shared one, so the link count there falls from 2 to 1.
  fs::create_hard_link(path, directory + "/other-name");
  ASSERT_EQ(Save("LINKED.VLK", "new"), 0);
  EXPECT_EQ(Read("LINKED.VLK"), "new");
  EXPECT_EQ(Read("other-name"), "old");
  EXPECT_EQ(fs::hard_link_count(path), 1u);
}

// The temporary files a save of QUO.VLK may find, left by others.
TEST_F(HostFilesTest, ASaveRemovesOnlyItsOwnNamesTemporaryFilesWhoseProcessIsGone) {
  // A child that ends at once supplies a process number that was real and is now gone. It leaves
  // by _exit so that it runs none of the test program's cleanup.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  // Until it is waited for, an ended child remains as a zombie and its number still counts as a
  // process.
  waitpid(gone, &status, 0);
  const std::string dead = std::to_string(gone);
  // The pattern is a dot, the file's name, the process number, two digits and ".tmp"; the 07 below
  // shows that digits other than 00 are matched too.
  const std::string stale = ".QUO.VLK." + dead + ".00.tmp";
  const std::string staleAgain = ".QUO.VLK." + dead + ".07.tmp";
  const std::vector<std::string> kept = {
      ".QUO.VLK.1.00.tmp",                                 // its process runs
      ".QUO.VLK." + std::to_string(getpid()) + ".00.tmp",  // this process's own
      ".ZED.VLK." + dead + ".00.tmp",                      // another name's
      ".QUO.VLK." + dead + ".0.tmp",                       // not the pattern
      ".QUO.VLK." + dead + ".00.tmp.keep",                 // not the pattern
      ".QUO.VLK.x" + dead + ".00.tmp",                     // not the pattern
      ".QUO.VLK.1a2b3c4d00.tmp",                           // the pattern of old
      "QUO.VLK." + dead + ".00.tmp",                       // not hidden
  };
  for (const std::string& name : kept) std::ofstream(directory + "/" + name) << "x";
  std::ofstream(directory + "/" + stale) << "half";
  std::ofstream(directory + "/" + staleAgain) << "half";
  // A link or a directory of that name is no file of a save: left alone.
  const std::string staleLink = ".QUO.VLK." + dead + ".01.tmp";
  const std::string staleDirectory = ".QUO.VLK." + dead + ".02.tmp";
  // The link leads to an existing regular file, so a check that followed it would take it for a
  // stale temporary file.
  fs::create_symlink(directory + "/" + kept[0], directory + "/" + staleLink);
  fs::create_directory(directory + "/" + staleDirectory);

  ASSERT_EQ(Save("QUO.VLK", "line\r\n"), 0);
  // Only the two stale files may go: the 8 kept ones, the saved file, the link and the directory
  // make 11 entries.
  std::vector<std::string> expected = kept;
  expected.push_back("QUO.VLK");
  expected.push_back(staleLink);
  expected.push_back(staleDirectory);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

TEST_F(HostFilesTest, AReadOnlyDirectoryRefusesTheCreation) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  chmod(directory.c_str(), 0555);
  EXPECT_EQ(files.Create(PascalString("A.VLK")).error, dos_error::kAccessDenied);
  // Write permission is given back so that entries can be removed from the directory again. The
  // check above is an EXPECT, so this line runs even when it fails.
  chmod(directory.c_str(), 0755);
}

TEST(AlternativeName, TheBaseMakesRoomForTheNumberWithinEightCharacters) {
  struct Case {
    const char* name;
    unsigned number;
    const char* alternative;
  };
  // The tilde and the digits count towards the eight: "~10" takes 3 and leaves 5 of ABCDEFGH,
  // "~9999" takes 5 and leaves 3. A base that already fits stays whole, trailing spaces included,
  // and the extension starts at the last dot, so "a.b.VLK" has the base "a.b".
  const Case cases[] = {
      {"Nyx.VLK", 1, "Nyx~1.VLK"},
      {"Nyx.VLK", 2, "Nyx~2.VLK"},
      {"ABCDEF.VLK", 1, "ABCDEF~1.VLK"},
      {"ABCDEFG.VLK", 1, "ABCDEF~1.VLK"},
      {"ABCDEFGH.VLK", 9, "ABCDEF~9.VLK"},
      {"ABCDEFGH.VLK", 10, "ABCDE~10.VLK"},
      {"ABCDEFGH.VLK", 9999, "ABC~9999.VLK"},
      {"a.b.VLK", 1, "a.b~1.VLK"},
      {"Ny  .VLK", 3, "Ny  ~3.VLK"},
      {"Z\x89\x94.VLK", 1, "Z\x89\x94~1.VLK"},
      {"NOEXT", 1, "NOEXT~1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlternativeName(PascalString(c.name), c.number).View(), c.alternative)
        << c.name << " " << c.number;
  }
}

// The same fixture with replacing turned off: a save whose name is taken goes to the next free
// alternative.
class KeptFilesTest : public HostFilesTest {
 protected:
  void SetUp() override {
    // This override hides the base's SetUp, which has to be called here or files would have no
    // directory set.
    HostFilesTest::SetUp();
    files.KeepExistingFiles();
  }
};

// Numbers start at 1 and go up past those taken; LastSavedPath tells the name really used, not the
// one asked for.
TEST_F(KeptFilesTest, LaterFilesOfTheSameNameTakeAlternativeNames) {
  ASSERT_EQ(Save("Nyx.VLK", "first"), 0);
  EXPECT_EQ(files.LastSavedPath(), directory + "/Nyx.VLK");
  ASSERT_EQ(Save("Nyx.VLK", "second"), 0);
  EXPECT_EQ(files.LastSavedPath(), directory + "/Nyx~1.VLK");
  ASSERT_EQ(Save("Nyx.VLK", "third"), 0);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Nyx.VLK", "Nyx~1.VLK", "Nyx~2.VLK"}));
  EXPECT_EQ(Read("Nyx.VLK"), "first");
  EXPECT_EQ(Read("Nyx~1.VLK"), "second");
  EXPECT_EQ(Read("Nyx~2.VLK"), "third");
}

// Unlike the default behaviour, a link is not replaced and a directory does not cause a refusal:
// both count as a name already taken.
TEST_F(KeptFilesTest, WhatIsAtTheNameIsKeptWhateverItIs) {
  const std::string target = directory + "/target";
  { std::ofstream(target) << "keep"; }
  fs::create_symlink(target, directory + "/LINK.VLK");
  fs::create_directory(directory + "/DIR.VLK");
  EXPECT_EQ(Save("LINK.VLK", "new"), 0);
  EXPECT_EQ(Save("DIR.VLK", "new"), 0);
  EXPECT_EQ(Read("target"), "keep");
  EXPECT_TRUE(fs::is_symlink(directory + "/LINK.VLK"));
  EXPECT_EQ(Read("LINK~1.VLK"), "new");
  EXPECT_EQ(Read("DIR~1.VLK"), "new");
}

TEST_F(KeptFilesTest, AFailedWriteTakesNoName) {
  files.faults().failAfterBytes = 3;
  EXPECT_EQ(Save("Nyx.VLK", "second"), dos_error::kDiskWriteError);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(files.LastSavedPath(), "");
}

// Processes that close files of one name at the same moment each keep their
// own: as many files as savers, each whole.
TEST_F(KeptFilesTest, SaversClosingAtOnceLoseNothing) {
  constexpr int kSavers = 12;
  // Nothing is ever written to this pipe; its closing is the starting signal.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> savers;
  for (int i = 0; i < kSavers; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A saver that kept its copy of the write end would hold the pipe open itself, and its read
      // below would never return.
      close(gate[1]);
      // Made after the fork, so each process has its own handles and state and shares only the
      // directory.
      HostFiles own(directory);
      own.KeepExistingFiles();
      const FileCreation created = own.Create(PascalString("Nyx.VLK"));
      const std::string content = "saver " + std::to_string(i) + "\r\n";
      own.Write(created.handle, reinterpret_cast<const uint8_t*>(content.data()),
                static_cast<uint16_t>(content.size()));
      char go = 0;
      // read gives 0 only once every write end is closed, which happens when the parent lets go of
      // the last one.
      if (read(gate[0], &go, 1) != 0) _exit(3);  // all wait for the gate to close
      // _exit keeps the child out of the rest of the test and its fixture's destructors, which
      // belong to the parent. Status 2 means that the creation or the close failed.
      _exit(created.error == 0 && own.Close(created.handle) == 0 ? 0 : 2);
    }
    savers.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // every saver closes its file now
  for (const pid_t pid : savers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> names = Entries();
  // Twelve entries mean that no saver replaced another's file and that no temporary file was left.
  ASSERT_EQ(names.size(), static_cast<size_t>(kSavers));
  std::set<std::string> contents;
  for (const std::string& name : names) contents.insert(Read(name));
  // With 12 files in all, finding each of the 12 texts means that each file holds exactly one
  // saver's whole content.
  for (int i = 0; i < kSavers; ++i) {
    EXPECT_EQ(contents.count("saver " + std::to_string(i) + "\r\n"), 1u) << i;
  }
}

}  // namespace
}  // namespace velko
