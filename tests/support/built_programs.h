// The programs the build makes (SD_PROGRAMS, passed in as SD_PROGRAM_LIST "a,b,c").
#pragma once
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

}  // namespace testing_support
