// The fuzz tests of the test sources, found by the rule tools/fuzz-deep runs them by (a TEST
// whose body calls a function named with "Fuzz"), and the check that every reader a registry
// holds has one: a reader registered without a fuzz test fails the check instead of being left
// out of the deep runs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

// "Suite.Test" of every fuzz test under tests/ (the folder this file was built from).
const std::set<std::string>& FuzzTestsInSources();

// A registry's readers, each with the fuzz tests that feed it damaged input.
using TReaderFuzzTable = std::map<std::string, std::vector<std::string>>;

// Succeeds when every registered reader has a row naming at least one test, and every test a
// row names is a fuzz test of the sources; fails listing each reader left out, and each name
// that is no fuzz test.
testing::AssertionResult EveryReaderHasAFuzzTest(const std::vector<std::string>& registered,
                                                 const TReaderFuzzTable& table);

// The extensions of a file mask, once each, in its order: "*.bmp;*.ico;*.bmp" gives bmp, ico.
// The component library's picture registry tells its readers by such a mask.
std::vector<std::string> ExtensionsOfMask(const std::string& mask);

}  // namespace fuzz
