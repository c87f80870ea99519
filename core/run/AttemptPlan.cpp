// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run/AttemptPlan.h"

#include <algorithm>
#include <numeric>
#include <random>

// Draws an attempt's plan from one seed and looks things up in it. MakeAttemptPlan shuffles
// through ShuffleFront and Below with a single generator, questions first and answers after, so a
// change in the order or number of draws changes the plan a seed gives. Lookups count positions
// and places from 1 and the vectors from 0; out of range, QuestionAt gives 0, while AnswerAt and
// PlaceOf hand back the place or answer they were given.
std::int32_t TAttemptPlan::QuestionAt(std::int32_t position) const {
    if (position < 1 || position > Size())
        return 0;
    return Questions[static_cast<std::size_t>(position - 1)];
}

std::int32_t TAttemptPlan::AnswerAt(std::int32_t position, std::int32_t place) const {
    if (Answers.empty() || position < 1 || position > Size() || place < 1 || place > 4)
        return place;
    return Answers[static_cast<std::size_t>(position - 1)][static_cast<std::size_t>(place - 1)];
}

std::int32_t TAttemptPlan::PlaceOf(std::int32_t position, std::int32_t answer) const {
    for (std::int32_t place = 1; place <= 4; ++place) {
        if (AnswerAt(position, place) == answer)
            return place;
    }
    return answer;
}

namespace {

// A number in 0 to bound - 1, every one as likely: the draws that would favour the low numbers
// are thrown away.
std::uint64_t Below(std::mt19937_64& random, std::uint64_t bound) {
    // The limit is a multiple of bound: for bound 4 the top 4 values are redrawn. A bound of 0
    // would divide by zero; ShuffleFront passes at least 2.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t draw = random();
    while (draw >= limit)
        draw = random();
    return draw % bound;
}

// Fisher and Yates: the first `take` places of items end up a draw without repeats, in a random
// order.
template <typename T>
void ShuffleFront(std::vector<T>& items, std::size_t take, std::mt19937_64& random) {
    // The last item has nothing left to swap with, so no draw is spent on it.
    for (std::size_t i = 0; i < take && i + 1 < items.size(); ++i) {
        const std::size_t j = i + static_cast<std::size_t>(Below(random, items.size() - i));
        std::swap(items[i], items[j]);
    }
}

} // namespace

TAttemptPlan MakeAttemptPlan(const TTestOptions& options, std::int32_t count, std::uint64_t seed) {
    TAttemptPlan plan;
    plan.Seed = seed;
    std::mt19937_64 random(seed);
    const std::int32_t asked = std::max(count, 1);
    std::vector<std::int32_t> questions(static_cast<std::size_t>(asked));
    std::iota(questions.begin(), questions.end(), 1);
    // With 20 questions, 5 per attempt is a draw; 20 or more takes them all.
    const bool draw = options.QuestionsPerAttempt > 0 && options.QuestionsPerAttempt < asked;
    const std::size_t take =
        draw ? static_cast<std::size_t>(options.QuestionsPerAttempt) : questions.size();
    if (draw || options.ShuffleQuestions) {
        ShuffleFront(questions, take, random);
        questions.resize(take);
        // The shuffle chose which questions are asked; sorting only restores the file's order.
        if (!options.ShuffleQuestions)
            std::sort(questions.begin(), questions.end());
    }
    plan.Questions = std::move(questions);
    if (options.ShuffleAnswers) {
        plan.Answers.reserve(plan.Questions.size());
        for (std::size_t i = 0; i < plan.Questions.size(); ++i) {
            std::vector<std::int32_t> order{1, 2, 3, 4};
            ShuffleFront(order, order.size(), random);
            plan.Answers.push_back({order[0], order[1], order[2], order[3]});
        }
    }
    return plan;
}

std::uint64_t RandomPlanSeed() {
    std::random_device source;
    return (static_cast<std::uint64_t>(source()) << 32) ^ source();
}
