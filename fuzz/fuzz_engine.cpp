// SPDX-License-Identifier: GPL-3.0-or-later
// The test run over any plain test and any sequence of answers: the right answers never
// outnumber the questions asked, the wrong list and the log grow exactly with the wrong
// answers, and a run whose count is from 1 to 1,000 ends after exactly that many answers.

#include "core/format/IniFile.h"
#include "core/run/TestRun.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr TCryptKey Key{0x0101, 0x2345, 0xA5A5};

struct TFixture {
    TTempDir dir;
    TScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().string()};
};

int Count(const std::string& text, char c) {
    int n = 0;
    for (const char x : text)
        n += x == c;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFixture fixture;
    if (size < 1)
        return 0;
    // The first byte seeds the answers; the rest is the plain test.
    std::uint32_t seed = data[0] * 2654435761u + 1;
    const std::string plain(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string plainName = fixture.dir / "plain.ini";
    WriteBytes(plainName, plain);

    TRecordingView view;
    TTestRun run(view, [] { return Key; });
    run.TestFileName = fixture.dir / "test.t4t";
    CryptFile(plainName, run.TestFileName, Key, true);
    run.StartTestRun();

    const std::int32_t count =
        TIniFile::FromBytes(plain).ReadInteger(InfoSection, NumberOfQuestionsKey, MissingTotal);
    const bool bounded = count >= 1 && count <= 1000;
    const int limit = bounded ? count : 40;
    int asked = 0;
    while (!run.Finished() && asked < limit) {
        seed = seed * 1103515245u + 12345u;
        run.ProcessAnswer(static_cast<std::int32_t>(seed >> 16) % 4 + 1);
        ++asked;
        const int wrong = asked - run.RightCount;
        if (run.RightCount < 0 || run.RightCount > asked)
            std::abort();
        if (Count(run.WrongList, ' ') != wrong || view.Log.size() != 6u * wrong)
            std::abort();
        if (run.QuestionNo != asked + 1)
            std::abort();
    }
    if (bounded && (!run.Finished() || asked != count))
        std::abort();
    if (count < 1 && !(run.Finished() && asked == 1))
        std::abort(); // a count below 1 ends after the first answer
    run.WipeWorkingCopy();
    return 0;
}
