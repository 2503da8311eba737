#pragma once
// Runs a test under a named process locale and restores the previous one afterwards: the kernel
// must read and print numbers the same under a comma-decimal locale (Qt sets the process locale).

#include <gtest/gtest.h>

#include <clocale>
#include <string>

class ProcessLocaleTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override
    {
        saved_ = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr) << "locale missing: " << GetParam();
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

inline constexpr const char* kKernelLocales[] = {"C", "vi_VN.UTF-8"};

inline std::string localeName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param) == "C" ? "C" : "Vietnamese";
}
