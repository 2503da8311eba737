// The eleven cost sections with their titles and symbols, and the invoice number.
#include "BVStore.h"

#include "Dates.h"

#include <array>
#include <string_view>

namespace {

// One constant table of key, title and symbol rows answers the section lookups. A linear search by
// exact key finds the row, and a key without one gets a fallback text instead of an error. The
// table's order is the order in which the keys are handed out, and the settings code walks them to
// make one include setting per section.
struct Section {
    std::string_view key, title, symbol;
};

// Constant data, so lookups need no one-time initialisation and are safe on any thread.
constexpr std::array<Section, 11> kSections{{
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
}};

const Section* findSection(const std::string& key)
{
    for (const Section& s : kSections) {
        if (s.key == key) return &s;
    }
    return nullptr;
}

} // namespace

std::vector<std::string> BVStore::sectionKeys()
{
    std::vector<std::string> keys;
    keys.reserve(kSections.size());
    for (const Section& s : kSections)
        keys.emplace_back(s.key);
    return keys;
}

std::string BVStore::titleForSection(const std::string& key)
{
    const Section* s = findSection(key);
    return s ? std::string(s->title) : key;
}

std::string BVStore::symbolForSection(const std::string& key)
{
    const Section* s = findSection(key);
    // An unknown key still gets a drawable symbol here, while its title is the key itself.
    return s ? std::string(s->symbol) : "list.bullet";
}

std::string BVStore::invoiceNumberForDate(std::optional<double> date)
{
    // The pattern stops at minutes, so two dates within the same minute give the same number.
    return "PC-" + formatDate(date.value_or(nowSeconds()), "yyyyMMdd-HHmm");
}
