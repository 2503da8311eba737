// The account-server address: the shape check, alone and behind the engine's https rule.
#include "BVServerAddress.h"

#include "BVCloud.h"
#include "SecretStore.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ServerAddressShapeTest, HostPortAndPathPassEverythingElseIsRefused)
{
    struct Case {
        const char* address;
        bool taken;
    };
    const Case cases[] = {
        {"https://may-chu.vn", true},
        {"https://may-chu.vn/api", true},
        {"https://may-chu.vn:8443/api/v1/", true},
        {"https://may-chu.vn///", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:8080/api", true},
        {"HTTPS://Upper.example", true},
        {"https://", false},
        {"https:///api", false},
        {"https://:8443", false},
        {"https://may-chu.vn:", false},
        {"https://may-chu.vn:84a3", false},
        {"https://[::1", false},
        {"https://[]:80", false},
        {"https://may chu.vn", false},
        {"https://may-chu.vn/a b", false},
        {"https://may-chu.vn/\tapi", false},
        {"https://may-chu.vn\xC2\xA0/api", false},
        {"https://may-chu.vn/\xE2\x80\x8B", false},
        {"https://u:p@x.vn", false},
        {"https://u@x.vn/api", false},
        {"https://may-chu.vn/api?x=1", false},
        {"https://may-chu.vn/api#top", false},
        {"https://may-chu.vn?", false},
        {"may-chu.vn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto refusal = BVServerAddressShapeRefusal(c.address);
        if (c.taken)
            EXPECT_EQ(refusal, std::nullopt);
        else
            EXPECT_EQ(refusal, std::string(kBVServerAddressShapeRefused));
    }
}

class ServerAddressOverrideTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
        BVCloud::shared().resetForTesting();
        UserDefaults::standard().remove("bv_cloud_base_url");
    }
    void TearDown() override
    {
        UserDefaults::standard().remove("bv_cloud_base_url");
        BVCloud::shared().resetForTesting();
        SecretStore::setShared(nullptr);
    }
};

TEST_F(ServerAddressOverrideTest, TheEngineAnswersWithTheRuleThatRefused)
{
    const std::string https =
        "Địa chỉ máy chủ phải bắt đầu bằng https:// (http:// chỉ dùng cho máy chủ trên chính máy này)";
    struct Case {
        const char* address;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"http://example.vn", https},
        {"ftp://x.vn", https},
        {"https://", "Địa chỉ máy chủ còn thiếu tên máy chủ sau https:// (vd: https://ten-may-chu)"},
        {"HTTPS://:8443/api", "Địa chỉ máy chủ còn thiếu tên máy chủ sau https:// (vd: https://ten-may-chu)"},
        {"http://", "Địa chỉ máy chủ còn thiếu tên máy chủ sau http:// (vd: https://ten-may-chu)"},
        {"https://u:p@x.vn", kBVServerAddressShapeRefused},
        {"https://x.vn/?a", kBVServerAddressShapeRefused},
        {"http://127.0.0.1:8080/#a", kBVServerAddressShapeRefused},
        {"  https://may-chu.vn/api  ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(BVCloud::shared().setBaseURLOverride(std::string(c.address)), c.answer);
    }
    EXPECT_EQ(BVCloud::shared().baseURL(), "https://may-chu.vn/api");
}

} // namespace
