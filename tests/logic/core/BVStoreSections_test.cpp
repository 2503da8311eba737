#include "BVStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(Sections, ElevenKeysInDisplayOrderWithTitlesAndSymbols) {
  const struct {
    const char *key;
    const char *title;
    const char *symbol;
  } sections[] = {
      {"muncua", "Mùn cưa", "shippingbox.fill"},
      {"congboc", "Công bốc", "hand.raised.fill"},
      {"congcau", "Công cẩu", "crane.fill"},
      {"congdaymay", "Công Đẩy Máy", "truck.box.fill"},
      {"suachua", "Sửa chữa", "wrench.and.screwdriver.fill"},
      {"anuong", "Ăn uống", "fork.knife"},
      {"xangdau", "Xăng dầu", "fuelpump.fill"},
      {"chipduong", "Chi phí đường (luật)", "road.lanes"},
      {"khac", "Khác", "ellipsis.circle.fill"},
      {"can", "Cân", "scalemass.fill"},
      {"laimay", "Lái máy", "person.fill"},
  };
  const auto keys = BVStore::sectionKeys();
  ASSERT_EQ(keys.size(), std::size(sections));
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(sections[i].key);
    EXPECT_EQ(keys[i], sections[i].key);
    EXPECT_EQ(BVStore::titleForSection(sections[i].key), sections[i].title);
    EXPECT_EQ(BVStore::symbolForSection(sections[i].key), sections[i].symbol);
  }
}

TEST(Sections, UnknownKeyIsItsOwnTitleWithTheListSymbol) {
  for (const char *key : {"abc", "", "Muncua", "muncua "}) {
    EXPECT_EQ(BVStore::titleForSection(key), key);
    EXPECT_EQ(BVStore::symbolForSection(key), "list.bullet");
  }
}

TEST(Sections, EachCallGivesANewList) {
  auto keys = BVStore::sectionKeys();
  keys.clear();
  EXPECT_EQ(BVStore::sectionKeys().size(), 11u);
}

// Points the process time zone at zone for one test and restores the previous
// one.
class TimeZone {
public:
  explicit TimeZone(const char *zone) {
    const char *old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_)
      old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool hadOld_ = false;
  std::string old_;
};

TEST(InvoiceNumber, LocalMinuteOfTheDate) {
  const struct {
    const char *zone;
    double ts;
    const char *number;
  } cases[] = {
      {"Asia/Ho_Chi_Minh", 1700000000, "PC-20231115-0513"},
      {"Asia/Ho_Chi_Minh", 1700000039.9, "PC-20231115-0513"}, // seconds floored
      {"UTC", 1700000000, "PC-20231114-2213"}, // the same ts in another zone
      {"Asia/Ho_Chi_Minh", 1735527600,
       "PC-20241230-1000"}, // calendar year, not week year
      {"UTC", 0, "PC-19700101-0000"},
      {"UTC", -0.5, "PC-19691231-2359"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.ts));
    TimeZone zone(c.zone);
    EXPECT_EQ(BVStore::invoiceNumberForDate(c.ts), c.number);
  }
}

TEST(InvoiceNumber, NoDateMeansNow) {
  const std::string before =
      BVStore::invoiceNumberForDate(static_cast<double>(std::time(nullptr)));
  const std::string now = BVStore::invoiceNumberForDate(std::nullopt);
  const std::string after =
      BVStore::invoiceNumberForDate(static_cast<double>(std::time(nullptr)));
  EXPECT_TRUE(now == before || now == after) << now;
  EXPECT_EQ(now.size(), std::string("PC-yyyyMMdd-HHmm").size());
}

} // namespace
