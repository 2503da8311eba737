/*
 * Builds display strings from counts, flags and a house's JSON, and maps theme modes to segment
 * positions and back, keeping no state.
 */
#include "BVSettingsTexts.h"

#include "BVStore.h"
#include "BVText.h"

std::string BVSavedHouseRowText(const Json& house)
{
    const Json* unit = valueForKey(house, "priceUnit");
    return stringForKey(house, "name").value_or("") + "  •  " + BVQtyStr(BVStore::savedHousePriceT(house)) +
           " " + BVPriceUnitName(unit ? integerValue(*unit) : 0) + "/tấn";
}

std::string BVSavedHouseHeader(bool isSell, std::size_t count, bool open)
{
    return std::string(isSell ? "NHÀ BÁN ĐÃ LƯU (" : "NHÀ BỐC ĐÃ LƯU (") + std::to_string(count) + ") " +
           (open ? "▾" : "▸");
}

int BVThemeSegmentForMode(int mode)
{
    // Unknown modes share segment 2 with mode 0, so mode 7 comes back from BVThemeModeForSegment
    // as 0.
    return mode == 1 ? 0 : mode == 2 ? 1 : 2;
}

int BVThemeModeForSegment(int segment)
{
    return segment == 0 ? 1 : segment == 1 ? 2 : 0;
}

std::string BVBiCountText(std::size_t count)
{
    return "Đã ghi " + std::to_string(count) + " mục Bì.";
}
