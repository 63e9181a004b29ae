// The fast command codes the precompiler writes over common-event commands and the dispatch
// runs. One table for both sides: a code the precompiler may write is listed here, and the
// dispatch has a case for every entry.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>

namespace FastCommandCode {
constexpr int32_t kSkipComments = 103000;       // j[0]: the run's last comment
constexpr int32_t kBranchOnVariables = 111000;  // + operator 0..6
constexpr int32_t kBreakLoop = 171000;          // j[0]: the loop end
constexpr int32_t kContinueLoop = 176000;       // j[0]: the loop head, j[1]: the loop end
constexpr int32_t kSkipEmptyLoop = 179000;      // j[0]: the loop end
constexpr int32_t kVariableOperation = 210000;  // + 10 x assignment + calculation
constexpr int32_t kDatabaseWrite = 250100;
constexpr int32_t kDatabaseRead = 250101;
constexpr int32_t kCase = 420000;               // j[1]: the next command of its indent
constexpr int32_t kLoopEnd = 498000;            // j[0]: the head of an unbounded loop
constexpr int32_t kCountedLoopEnd = 498001;     // j[0]: the head of a counted loop

// The highest operator of the one-condition branch forms (0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=, 6 bits).
constexpr int kMaxBranchOperator = 6;

// Whether assignment `a` and calculation `c` have a fast variable-operation form: =, +=, -=, *=
// with +, -, x; /= only with + and - (the precompiler also checks the divisor).
constexpr bool HasVariableOperationForm(int a, int c) {
  return a >= 0 && c >= 0 && ((a <= 3 && c <= 2) || (a == 4 && c <= 1));
}

constexpr int32_t kAll[] = {
    kSkipComments,
    kBranchOnVariables + 0, kBranchOnVariables + 1, kBranchOnVariables + 2, kBranchOnVariables + 3,
    kBranchOnVariables + 4, kBranchOnVariables + 5, kBranchOnVariables + 6,
    kBreakLoop, kContinueLoop, kSkipEmptyLoop,
    kVariableOperation + 0, kVariableOperation + 1, kVariableOperation + 2,
    kVariableOperation + 10, kVariableOperation + 11, kVariableOperation + 12,
    kVariableOperation + 20, kVariableOperation + 21, kVariableOperation + 22,
    kVariableOperation + 30, kVariableOperation + 31, kVariableOperation + 32,
    kVariableOperation + 40, kVariableOperation + 41,
    kDatabaseWrite, kDatabaseRead, kCase, kLoopEnd, kCountedLoopEnd,
};

constexpr bool IsFastCode(int32_t code) {
  return std::find(std::begin(kAll), std::end(kAll), code) != std::end(kAll);
}
}  // namespace FastCommandCode
