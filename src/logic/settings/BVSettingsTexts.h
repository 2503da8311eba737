#pragma once
// The settings screen's texts and choices that are not plain constants: the saved-house rows and
// card headers, and the theme segments' order against the stored theme modes.

#include "Json.h"

#include <cstddef>
#include <string>

// "%@  •  %@ %@/tấn": the name (empty when absent or not text), the typed price it is priced with
// (BVStore::savedHousePriceT) and the unit's name ("Nghìn" for anything outside 1..3).
std::string BVSavedHouseRowText(const Json& house);

// "NHÀ BỐC ĐÃ LƯU (3) ▸" for a closed card, "▾" for an open one; isSell for the selling houses.
std::string BVSavedHouseHeader(bool isSell, std::size_t count, bool open);

// "Sáng", "Tối", "Theo máy" stand for the modes 1, 2 and 0; any other stored mode shows "Theo máy".
int BVThemeSegmentForMode(int mode);
int BVThemeModeForSegment(int segment);

// "Đã ghi %lu mục Bì."
std::string BVBiCountText(std::size_t count);
