#pragma once

#include <string>

namespace support {

// Names each row of a value-parameterized table after the row's `name`, so that a failure says
// which row: INSTANTIATE_TEST_SUITE_P(Rows, Test, ::testing::ValuesIn(rows), support::case_name).
struct CaseName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return std::string(info.param.name);
  }
};
inline constexpr CaseName case_name{};

}  // namespace support
