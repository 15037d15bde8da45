// The programs the build makes (SD_PROGRAMS, passed in as SD_PROGRAM_LIST "a,b,c").
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> built_programs(const char* list) {
  std::vector<std::string> names;
  std::istringstream in(list);
  std::string name;
  while (std::getline(in, name, ',')) names.push_back(name);
  return names;
}

// Fails the running test for every program of the build that `has_rows` does not cover:
// a program added to the build and forgotten in a table of rows.
template <class HasRows>
void expect_rows_for_every_built_program(const char* list, HasRows has_rows, const char* what) {
  const std::vector<std::string> built = built_programs(list);
  ASSERT_FALSE(built.empty()) << "the build passed no program list";
  for (const std::string& name : built)
    EXPECT_TRUE(has_rows(name)) << name << " is built but has no " << what << " rows";
}

}  // namespace testing_support
