// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plan of one attempt at a test that asks for shuffled questions or answers, or for a variant
// of N questions: which of the test's questions are asked, in which order, and in which order
// each one's answers stand, all drawn from one seed. The run, and through it the windows of both
// programs, the journal and the lesson server, take the attempt from this one plan; the same seed
// gives the same plan on every machine.

#include "core/format/TestFormat.h"

#include <array>
#include <cstdint>
#include <vector>

struct TAttemptPlan {
    std::uint64_t Seed = 0;
    // The test's number of the question asked at each position of the attempt (position 1 first).
    std::vector<std::int32_t> Questions;
    // For each position, the test's number (1 to 4) of the answer shown in each place а) to г);
    // empty when every question keeps its answers in the file's order.
    std::vector<std::array<std::int32_t, 4>> Answers;

    std::int32_t Size() const { return static_cast<std::int32_t>(Questions.size()); }
    // The test's number of the question at position (1 up), 0 past the end.
    std::int32_t QuestionAt(std::int32_t position) const;
    // The test's number of the answer shown in place (1 to 4) at position; the place itself when
    // the answers keep their order, or for a place outside 1 to 4.
    std::int32_t AnswerAt(std::int32_t position, std::int32_t place) const;
    // The place (1 to 4) in which the test's answer stands at position.
    std::int32_t PlaceOf(std::int32_t position, std::int32_t answer) const;

    friend bool operator==(const TAttemptPlan&, const TAttemptPlan&) = default;
};

// The plan for a test with these options whose count reads as `count` (at least one question is
// asked, as without options): N of the questions drawn without repeats (all without
// QuestionsPerAttempt), kept in the file's order unless ShuffleQuestions, and each question's
// answers in an order of their own under ShuffleAnswers. Drawn with a 64-bit Mersenne twister
// seeded with seed, by a rule of its own, so that the plan does not depend on the standard
// library's distributions.
TAttemptPlan MakeAttemptPlan(const TTestOptions& options, std::int32_t count, std::uint64_t seed);

// A seed from the system's random source.
std::uint64_t RandomPlanSeed();
