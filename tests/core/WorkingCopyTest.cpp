// SPDX-License-Identifier: GPL-3.0-or-later
// The working copy and its wipe: the private directory it lives in, the three passes of the
// wipe as the hooks see them, the lock held meanwhile, and the refusal to follow a symlink.

#include "core/run/WorkingCopy.h"
#include "core/cipher/ZIVaziz.h"
#include "core/system/Errors.h"
#include "core/system/Platform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the production calls against real files in temporary directories and checks what is left on
// disk. The wipe tests swap the process-wide write and flush hooks for recording ones that still
// reach the system, so both the bytes handed over and the resulting file can be compared. The
// directory tests steer the choice through XDG_RUNTIME_DIR and TMPDIR, and the preparation tests
// combine both with a freshly encrypted test file. Hooks and environment are shared by the whole
// process, so scoped objects change them and restore them when a test ends.
constexpr TCryptKey TestKey{52845, 22719, 0x5A3C};
constexpr uid_t NobodyUid = 65534;

// Puts the real write and flush back when the test ends, whatever it installed.
class TScopedFileHooks {
public:
    // Takes a copy of the hooks, so this object has to exist before anyone installs replacements;
    // otherwise the replacements themselves would be restored.
    TScopedFileHooks() : saved_(Platform::FileHooks()) {}
    ~TScopedFileHooks() { Platform::FileHooks() = saved_; }
    // A copy would run the restoring destructor a second time and could overwrite hooks installed
    // in between.
    TScopedFileHooks(const TScopedFileHooks&) = delete;
    TScopedFileHooks& operator=(const TScopedFileHooks&) = delete;

private:
    Platform::TFileHooks saved_;
};

// One write of the block or one flush of a wipe, as the hooks saw it.
struct TWipeEvent {
    char kind; // 'W' write, 'F' flush
    // Empty for a flush, which is why Kinds() prints a flush as F0.
    std::string bytes;
    std::string fileAfter; // the whole file, read back at a flush
};

// Records every write and flush, then lets it through to the system, so that the file really
// changes as the wipe goes.
class TWipeRecorder {
public:
    // The lambdas capture this, so the recorder must stay at one address while they are installed.
    // The non-copyable restore_ member rules out copying or moving it.
    TWipeRecorder() {
        // One call may carry several pieces. They are recorded as requested, before the system
        // call, so a short or failed write would still leave its full pieces in the list.
        Platform::FileHooks().Write = [this](int fd, const iovec* pieces, int count) {
            // Each piece is one write of the block.
            for (int i = 0; i < count; ++i)
                events_.push_back(
                    {'W',
                     std::string(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len),
                     {}});
            // Runs once per call, not per piece, and ahead of writev, so the action sees the file
            // as it was before this write. The check is needed because calling an empty
            // std::function throws.
            if (onWrite_)
                onWrite_(fd);
            return ::writev(fd, pieces, count);
        };
        Platform::FileHooks().FlushFileBuffers = [this](int fd) {
            // Reads through the wipe's own descriptor, which therefore has to be open for reading
            // as well as writing. The read needs no earlier fsync, as the system already shows
            // written data to readers.
            events_.push_back({'F', {}, ReadWhole(fd)});
            return ::fsync(fd);
        };
    }
    const std::vector<TWipeEvent>& Events() const { return events_; }
    // Condenses the events into one comparable string: a pass over 5000 bytes in blocks of 4096
    // gives "W4096 W904 F0 ".
    std::string Kinds() const {
        std::string kinds;
        for (const auto& e : events_)
            kinds += e.kind + std::to_string(e.bytes.size()) + " ";
        return kinds;
    }
    void OnWrite(std::function<void(int)> action) { onWrite_ = std::move(action); }

    // Uses pread at offset 0 so that the descriptor's position stays put and the wipe's next write
    // lands where it would have without the recorder. Failures come back as text, which makes the
    // caller's comparison fail with a readable reason.
    static std::string ReadWhole(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return "fstat failed";
        std::string content(static_cast<std::size_t>(st.st_size), '\0');
        if (::pread(fd, content.data(), content.size(), 0) != st.st_size)
            return "pread failed";
        return content;
    }

private:
    // Members are initialised before the constructor body runs, so this saves the earlier hooks
    // before they are replaced. Its destructor takes the lambdas out of use when the recorder goes
    // away.
    TScopedFileHooks restore_;
    std::vector<TWipeEvent> events_;
    std::function<void(int)> onWrite_;
};

// Keeps messages in a list instead of showing them, so a test can require that none appeared.
class TMessageRecorder final : public IMessageBox {
public:
    void ShowMessage(const std::string& Text) override { shown.push_back(Text); }
    std::vector<std::string> shown;
};

// Builds the content expected after a pass: a 4096-byte block and size 8292 give two whole blocks
// and the first 100 bytes of a third. The block must not be empty unless size is 0, or the loop
// would not end.
std::string Repeat(const std::string& block, std::size_t size) {
    std::string out;
    while (out.size() < size)
        out += block.substr(0, std::min(block.size(), size - out.size()));
    return out;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void MakeDirectory(const std::string& dir, mode_t mode) {
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
    // The mode given to mkdir is cut by the umask, while chmod sets it exactly; the tests depend
    // on the precise bits.
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0) << dir;
}

// Must match the name the production code builds from the effective user id, since the tests look
// for the fallback directory under it.
std::string FallbackName() {
    return "viradava-" + std::to_string(::geteuid());
}

// ---------------------------------------------------------------------------------------------
// WipeFile

class WipeFileTest : public ::testing::Test {
protected:
    // Declared ahead of file_, whose initialiser uses it.
    TTempDir dir_;
    std::string file_ = dir_ / "ZIDuduZare.tmp";
};

TEST_F(WipeFileTest, TwoBlocksAnd100BytesAreWrittenInEachOfThreePasses) {
    const std::size_t size = 2 * WipeBlockSize + 100;
    WriteBytes(file_, std::string(size, 'P'));
    TWipeRecorder recorder;

    WipeFile(file_);

    const std::string perPass = "W4096 W4096 W100 F0 ";
    // An assertion that stops the test, because the loop below indexes twelve events, four per
    // pass.
    ASSERT_EQ(recorder.Kinds(), perPass + perPass + perPass);
    const auto& events = recorder.Events();
    std::set<std::string> blocks;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // Within a pass, e[0] and e[1] are the full blocks, e[2] is the 100-byte tail and e[3] the
        // flush.
        const TWipeEvent* e = &events[static_cast<std::size_t>(pass) * 4];
        // One block serves the whole pass: every write starts from its beginning.
        EXPECT_EQ(e[1].bytes, e[0].bytes);
        EXPECT_EQ(e[2].bytes, e[0].bytes.substr(0, 100));
        // Each pass starts over at the beginning of the file and keeps its length.
        EXPECT_EQ(e[3].fileAfter, Repeat(e[0].bytes, size));
        blocks.insert(e[0].bytes);
    }
    EXPECT_EQ(blocks.size(), 3u) << "a fresh block is drawn for each pass";
    // symlink_status looks at the name itself, so even a dangling link left there would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file_)));
}

// Past one batch of writes handed to the system at once: the batches follow each other.
TEST_F(WipeFileTest, ALargeCopyIsOverwrittenWholeInEachPass) {
    const std::size_t size = 700 * WipeBlockSize + 5;
    WriteBytes(file_, std::string(size, 'P'));
    TWipeRecorder recorder;
    WipeFile(file_);
    std::size_t flushes = 0;
    std::string block;
    for (const TWipeEvent& e : recorder.Events()) {
        // The first write after a flush supplies the block for that pass; clearing it at the flush
        // readies the loop for the next one.
        if (e.kind == 'W' && block.empty())
            block = e.bytes;
        if (e.kind == 'F') {
            ++flushes;
            EXPECT_EQ(e.fileAfter, Repeat(block, size)) << "pass " << flushes;
            block.clear();
        }
    }
    EXPECT_EQ(flushes, 3u);
    // A pass has 700 full blocks, one 5-byte tail and one flush, 702 events, so three passes give
    // 2106.
    EXPECT_EQ(recorder.Events().size(), 3u * (700 + 1 + 1));
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(WipeFileTest, EmptyFileIsFlushedThreeTimesWithoutWriteAndDeleted) {
    WriteBytes(file_, "");
    TWipeRecorder recorder;
    WipeFile(file_);
    EXPECT_EQ(recorder.Kinds(), "F0 F0 F0 ");
    EXPECT_FALSE(fs::exists(fs::symlink_status(file_)));
}

TEST_F(WipeFileTest, NobodyElseGetsTheLockWhileTheWipeRuns) {
    WriteBytes(file_, std::string(5000, 'P'));
    TWipeRecorder recorder;
    int checks = 0;
    recorder.OnWrite([&](int) {
        // flock locks belong to an open file description, so a second open conflicts with the
        // wipe's lock even inside the same process. LOCK_NB makes the attempt fail at once instead
        // of hanging the test.
        const int other = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(other);
        // Counted so that the test cannot pass without the action having run.
        ++checks;
    });
    WipeFile(file_);
    EXPECT_EQ(checks, 3); // the two writes of each pass go to the system together
}

TEST_F(WipeFileTest, FileLockedByAnotherProgramIsLeftIntact) {
    WriteBytes(file_, "plain test");
    // Stands in for the other program: a separate open file description holding the lock until it
    // is closed.
    const int other = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    TWipeRecorder recorder;
    try {
        WipeFile(file_);
        ADD_FAILURE() << "no error raised";
    } catch (const EFOpenError& error) {
        EXPECT_TRUE(Contains(error.what(), "«" + file_ + "»")) << error.what();
        EXPECT_TRUE(Contains(error.what(), "файл занят другой программой")) << error.what();
    }
    ::close(other);
    // The refusal has to come before the first overwrite, not merely before the deletion.
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_EQ(ReadBytes(file_), "plain test");
}

TEST_F(WipeFileTest, WhatCannotBeOpenedAsRegularFileRaisesAndIsLeftAlone) {
    const std::string target = dir_ / "target";
    WriteBytes(target, "target content");
    const std::string folder = dir_ / "folder";
    fs::create_directory(folder);
    const std::string fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir_ / "link";
    fs::create_symlink(target, link);
    const std::string dangling = dir_ / "dangling";
    fs::create_symlink(dir_ / "nowhere", dangling);

    // typeAfter is what must still be found at the path afterwards, taken without following a
    // final link, so a link replaced by a file or removed would be noticed.
    struct TCase {
        const char* name;
        std::string path;
        fs::file_type typeAfter;
    };
    const TCase cases[] = {
        {"missing file", dir_ / "missing", fs::file_type::not_found},
        {"symlink to a file", link, fs::file_type::symlink},
        {"dangling symlink", dangling, fs::file_type::symlink},
        {"folder", folder, fs::file_type::directory},
        {"named pipe", fifo, fs::file_type::fifo},
    };
    TWipeRecorder recorder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WipeFile(c.path);
            ADD_FAILURE() << "no error raised";
        } catch (const EFOpenError& error) {
            EXPECT_TRUE(Contains(error.what(), "«" + c.path + "»")) << error.what();
        }
        EXPECT_EQ(fs::symlink_status(c.path).type(), c.typeAfter);
    }
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_EQ(ReadBytes(target), "target content");
    // Opening through the dangling link with a creating mode would have made this file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "nowhere")));
}

TEST(WipeRandomBlockTest, BlocksSpanAllByteValuesAndGoOnFromOneDrawToTheNext) {
    std::array<std::uint8_t, WipeBlockSize> first;
    std::array<std::uint8_t, WipeBlockSize> second;
    FillRandomBlock(first);
    FillRandomBlock(second);
    EXPECT_NE(first, second);
    // 4096 uniform bytes miss a given value with a chance of about 1e-7.
    const std::set<std::uint8_t> values(first.begin(), first.end());
    EXPECT_EQ(values.size(), 256u);
}

// ---------------------------------------------------------------------------------------------
// The private directory

class PlatformWorkDirTest : public ::testing::Test {
protected:
    TTempDir tmp_;
    // tmp_ and this variable send the fallback into a directory of the test's own, and the unset
    // XDG_RUNTIME_DIR below makes the fallback the one looked at.
    TScopedEnv tmpdir_{"TMPDIR", tmp_.Path().string()};
    TScopedEnv runtime_{"XDG_RUNTIME_DIR", nullptr};
    std::string fallback_ = tmp_ / FallbackName();

    // The error must name the fallback path as well as the reason, so that the user can find the
    // directory to repair.
    void ExpectRefused(const std::string& problem) {
        try {
            const std::string dir = Platform::GetWindowsDirectory();
            ADD_FAILURE() << "accepted " << dir;
        } catch (const EWorkDirError& error) {
            EXPECT_TRUE(Contains(error.what(), "«" + fallback_ + "»")) << error.what();
            EXPECT_TRUE(Contains(error.what(), problem)) << error.what();
        }
    }
};

TEST_F(PlatformWorkDirTest, PrivateRuntimeDirIsUsedWithoutTrailingSlash) {
    TTempDir runtime; // mkdtemp makes it 0700 and ours
    const TScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string() + "/");
    EXPECT_EQ(Platform::GetWindowsDirectory(), runtime.Path().string());
    // With a fit runtime directory the fallback must not even be created.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fallback_)));
}

TEST_F(PlatformWorkDirTest, UnfitRuntimeDirFallsBackToPrivateDirInTmp) {
    TTempDir other;
    const std::string privateDir = other / "private";
    MakeDirectory(privateDir, 0700);
    const std::string open = other / "open";
    MakeDirectory(open, 0755);
    const std::string groupSearch = other / "group-search";
    MakeDirectory(groupSearch, 0710);
    const std::string link = other / "link";
    // The link's target would be accepted by itself, so this case fails for being a link and
    // nothing else.
    fs::create_symlink(privateDir, link);
    const std::string file = other / "file";
    WriteBytes(file, "");

    const std::string relative = "relative/run";
    const std::string missing = other / "missing";
    const std::string empty;
    // Pointers let the table tell an unset variable from one set to an empty string.
    const std::pair<const char*, const std::string*> cases[] = {
        // nullptr: the variable is unset
        {"unset", nullptr},    {"empty", &empty},           {"relative", &relative},
        {"missing", &missing}, {"symlink", &link},          {"regular file", &file},
        {"mode 0755", &open},  {"mode 0710", &groupSearch},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        const TScopedEnv env("XDG_RUNTIME_DIR", value);
        {
            // A mask that takes the owner's write bit must not leave a directory the copy
            // cannot be written into.
            const TScopedUmask mask(0277);
            EXPECT_EQ(Platform::GetWindowsDirectory(), fallback_);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(fallback_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // Removed so that the next case has to create the directory afresh rather than accept this
        // one.
        fs::remove(fallback_);
    }
}

TEST_F(PlatformWorkDirTest, ExistingPrivateFallbackIsUsedAsItIs) {
    MakeDirectory(fallback_, 0700);
    // The marker file would be lost if the directory were cleared or recreated instead of reused.
    WriteBytes(fallback_ + "/kept", "x");
    EXPECT_EQ(Platform::GetWindowsDirectory(), fallback_);
    EXPECT_EQ(ReadBytes(fallback_ + "/kept"), "x");
}

TEST_F(PlatformWorkDirTest, UnsafeFallbackIsRefusedAndLeftAsItIs) {
    TTempDir other;
    const std::string privateDir = other / "private";
    MakeDirectory(privateDir, 0700);

    fs::create_symlink(privateDir, fallback_);
    ExpectRefused("символьная ссылка");
    EXPECT_TRUE(fs::is_symlink(fallback_));
    // Removes the link, not the directory behind it, and frees the name for the next object to be
    // refused.
    fs::remove(fallback_);

    WriteBytes(fallback_, "");
    ExpectRefused("это не каталог");
    fs::remove(fallback_);

    MakeDirectory(fallback_, 0755);
    ExpectRefused("открыт для группы или других пользователей (права 0755)");
    // The mode is unchanged: an open directory is refused, not quietly tightened.
    EXPECT_EQ(fs::status(fallback_).permissions(), static_cast<fs::perms>(0755));
}

TEST_F(PlatformWorkDirTest, DirectoryOwnedByAnotherUserIsNotTaken) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a directory to another user";
    TTempDir other;
    const std::string foreign = other / "foreign";
    MakeDirectory(foreign, 0700);
    ASSERT_EQ(::chown(foreign.c_str(), NobodyUid, NobodyUid), 0);
    {
        const TScopedEnv env("XDG_RUNTIME_DIR", foreign);
        // A foreign runtime directory is passed over in favour of the fallback, whereas a foreign
        // fallback, tried next, raises because nothing comes after it.
        EXPECT_EQ(Platform::GetWindowsDirectory(), fallback_);
    }
    // The first half created this directory as our own; it has to go before one with another owner
    // can take its name.
    fs::remove(fallback_);
    MakeDirectory(fallback_, 0700);
    ASSERT_EQ(::chown(fallback_.c_str(), NobodyUid, NobodyUid), 0);
    ExpectRefused("владелец — другой пользователь");
}

TEST_F(PlatformWorkDirTest, TemporaryDirectoryThatIsNoDirectoryIsRefused) {
    const std::string file = tmp_ / "not-a-dir";
    WriteBytes(file, "");
    const TScopedEnv env("TMPDIR", file);
    EXPECT_THROW(Platform::GetWindowsDirectory(), EWorkDirError);
}

// ---------------------------------------------------------------------------------------------
// PrepareWorkingCopy

class WorkingCopyTest : public ::testing::Test {
protected:
    TTempDir runtime_;
    TScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.Path().string()};
    TTempDir tests_;
    std::string testPath_ = tests_ / "test.t4t";
    std::string workFile_ = runtime_ / WorkCopyName;
    std::string plain_ = "[Test]\r\nName=Дроби\r\nCount=1\r\n";
    // Placeholder values for the two output parameters, so that a test can tell whether Prepare()
    // assigned them.
    std::string windowsDir_ = "previous";
    std::string workFileName_ = "previous/ZIDuduZare.tmp";
    TMessageRecorder messages_;

    // Encrypts plain_ with the key that Prepare() later decrypts with. A failed assertion leaves
    // just this helper, not the calling test.
    void WriteTest() {
        WriteBytes(tests_ / "plain.txt", plain_);
        ASSERT_TRUE(CryptFile(tests_ / "plain.txt", testPath_, TestKey, true));
    }
    void Prepare() {
        PrepareWorkingCopy(testPath_, TestKey, windowsDir_, workFileName_, messages_);
    }
};

TEST_F(WorkingCopyTest, DecryptsTheTestIntoThePrivateDirectory) {
    // With no mask in force, the 0600 checked below must come from the code that creates the copy.
    const TScopedUmask noMask(0);
    WriteTest();
    Prepare();
    EXPECT_EQ(windowsDir_, runtime_.Path().string());
    EXPECT_EQ(workFileName_, runtime_.Path().string() + "/ZIDuduZare.tmp");
    EXPECT_EQ(ReadBytes(workFile_), plain_);
    struct stat st {};
    ASSERT_EQ(::lstat(workFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(WorkingCopyTest, LeftoverCopyIsWipedAndDeletedBeforeTheNewOneIsWritten) {
    WriteTest();
    const std::string old(WipeBlockSize + 904, 'O');
    WriteBytes(workFile_, old);
    struct stat oldSt {};
    ASSERT_EQ(::stat(workFile_.c_str(), &oldSt), 0);

    TWipeRecorder recorder;
    int writes = 0;
    // At every write the descriptor and the name must both still lead to the old inode, which
    // proves that the leftover is neither replaced nor unlinked until its overwriting is done.
    recorder.OnWrite([&](int fd) {
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_ino, oldSt.st_ino);
        struct stat atName {};
        ASSERT_EQ(::lstat(workFile_.c_str(), &atName), 0);
        EXPECT_EQ(atName.st_ino, oldSt.st_ino) << "the new copy exists before the wipe ends";
        // Before the first write the old content must be whole: opening the leftover must not have
        // truncated it, or its blocks would be released without being overwritten.
        if (writes++ == 0) {
            EXPECT_EQ(TWipeRecorder::ReadWhole(fd), old);
        }
    });
    Prepare();
    // The leftover's 5000 bytes account for all the events, so writing the new copy does not pass
    // through these hooks.
    EXPECT_EQ(recorder.Kinds(), "W4096 W904 F0 W4096 W904 F0 W4096 W904 F0 ");
    EXPECT_EQ(ReadBytes(workFile_), plain_);
}

TEST_F(WorkingCopyTest, LockedLeftoverCopyStopsTheStartAndStaysAsItWas) {
    WriteTest();
    WriteBytes(workFile_, "old copy");
    const int other = ::open(workFile_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_THROW(Prepare(), EFOpenError);
    ::close(other);
    EXPECT_EQ(ReadBytes(workFile_), "old copy");
}

TEST_F(WorkingCopyTest, SymlinkInPlaceOfTheCopyRaisesAndItsTargetIsUntouched) {
    WriteTest();
    const std::string target = tests_ / "pupil-file";
    WriteBytes(target, "the pupil's own file");
    fs::create_symlink(target, workFile_);
    TWipeRecorder recorder;
    EXPECT_THROW(Prepare(), EFOpenError);
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_TRUE(fs::is_symlink(workFile_));
    EXPECT_EQ(ReadBytes(target), "the pupil's own file");
}

TEST_F(WorkingCopyTest, HardLinkInPlaceOfTheCopyIsUnlinkedAndItsOtherNameKeepsItsData) {
    WriteTest();
    const std::string victim = tests_ / "victim.txt";
    WriteBytes(victim, "another file's data");
    // Both names now share one inode, so overwriting the copy in place would destroy the victim's
    // data as well.
    ASSERT_EQ(::link(victim.c_str(), workFile_.c_str()), 0);
    TWipeRecorder recorder;
    Prepare();
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_EQ(ReadBytes(victim), "another file's data");
    // Down from two: the working name was unlinked, and the new copy was written to a separate
    // inode.
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
    EXPECT_EQ(ReadBytes(workFile_), plain_);
}

TEST_F(WorkingCopyTest, MissingTestRaisesNamingItAndWritesNoCopy) {
    try {
        Prepare();
        ADD_FAILURE() << "no error raised";
    } catch (const EFOpenError& error) {
        EXPECT_TRUE(Contains(error.what(), "«" + testPath_ + "»")) << error.what();
    }
    // The name is assigned before the test file is opened, so it is set even though preparation
    // failed.
    EXPECT_EQ(workFileName_, workFile_);
    EXPECT_FALSE(fs::exists(fs::symlink_status(workFile_)));
}

TEST_F(WorkingCopyTest, UnusableDirectoryRaisesAndKeepsThePreviousValues) {
    WriteTest();
    TTempDir tmp;
    const TScopedEnv tmpdir("TMPDIR", tmp.Path().string());
    const TScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    // A regular file occupies the fallback name and the runtime variable is unset, so no directory
    // is left to choose.
    WriteBytes(tmp / FallbackName(), "");
    EXPECT_THROW(Prepare(), EWorkDirError);
    // Both outputs are assigned after a directory has been accepted, so this failure leaves them
    // alone, unlike a missing test file.
    EXPECT_EQ(windowsDir_, "previous");
    EXPECT_EQ(workFileName_, "previous/ZIDuduZare.tmp");
    EXPECT_TRUE(messages_.shown.empty());
}

} // namespace
