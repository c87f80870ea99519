// SPDX-License-Identifier: GPL-3.0-or-later
// A program that starts wipes the plain copy that one before it could not wipe (killed, a power
// cut, a crash), and leaves alone the copy of another program that is in the middle of a test.

#include "core/run/WorkingCopy.h"
#include "core/system/Platform.h"
#include "tests/ui/UiTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string CopyName() {
    return Platform::GetWindowsDirectory() + "/" + WorkCopyName;
}

// The bytes of a file through a descriptor that still reads them after the name has gone.
std::string ReadAll(int fd) {
    std::string bytes(4096, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

} // namespace

TEST_F(TProgramTest, ALeftoverCopyIsWipedWhenTheProgramStarts) {
    const std::string plain = TwoQuestions(2);
    WriteBytes(CopyName(), plain);
    const int fd = ::open(CopyName().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    program_->Start();
    EXPECT_FALSE(std::filesystem::exists(CopyName()));
    // Overwritten, not merely unlinked: the answers are gone from the disk too.
    const std::string left = ReadAll(fd);
    ::close(fd);
    EXPECT_EQ(left.size(), plain.size());
    EXPECT_EQ(left.find("Right="), std::string::npos);
    // Quietly: the pupil has nothing to do with it.
    EXPECT_TRUE(dialogs_.Messages.isEmpty());
    EXPECT_TRUE(dialogs_.Errors.isEmpty());
    EXPECT_TRUE(form1_->isVisible());
}

TEST_F(TProgramTest, TheCopyOfAProgramInTheMiddleOfATestIsKeptWhenAnotherStarts) {
    ASSERT_TRUE(Open(MakeTestFile(dir_, "first.t4t", TwoQuestions(2))));
    const std::string copy = ReadBytes(CopyName());

    TRecordingDialogs secondDialogs;
    TProgram second(
        secondDialogs, [] { return BuiltInCryptKey; }, [] {});
    second.Start();
    EXPECT_EQ(ReadBytes(CopyName()), copy);
    EXPECT_TRUE(secondDialogs.Messages.isEmpty());
    EXPECT_TRUE(secondDialogs.Errors.isEmpty());

    // The first pupil goes on with the test.
    Answer(1);
    EXPECT_EQ(form2_->Memo1->Text(), "Второй");
}
