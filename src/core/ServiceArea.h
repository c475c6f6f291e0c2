/*
 * Holds the item lists of the hidden combo boxes as fixed arrays, and turns a byte the device
 * reports into one of those texts. The byte is used directly as an index into a list. ItemOrIndex
 * gives the decimal number for any index a list does not cover, so no value shows up blank.
 * LanguageName and UnitName are built on it, while RFChannelItem computes its texts instead of
 * storing them. The order of each list fixes the text each index stands for, so moving an entry
 * changes what is shown for the same byte.
 */
#pragma once
// Design values of the main window's hidden service area that the program reads:
// the item lists of its combo boxes. The reports name the device's language and
// unit from these lists, and so does the results file.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// There is only one entry: a language byte of 1 or more shows as its number, for example 3 gives
// "3".
inline constexpr std::array<std::string_view, 1> kLanguageItems = {"English"};
// Index 0 is "mg/L" and index 3 is "Per mille"; a unit byte of 4 or more shows as its number.
inline constexpr std::array<std::string_view, 4> kUnitItems = {"mg/L", "ug/100ml", "%",
                                                               "Per mille"};
// The entry at index i is the text of i+1: index 0 shows "1" and index 9 shows "10".
inline constexpr std::array<std::string_view, 10> kBrightnessItems = {"1", "2", "3", "4", "5",
                                                                      "6", "7", "8", "9", "10"};
// A byte of 0 shows ON and a byte of 1 shows OFF.
inline constexpr std::array<std::string_view, 2> kKeytoneItems = {"ON", "OFF"};
inline constexpr std::array<std::string_view, 2> kDisplayPriorItems = {"Alcoholicity",
                                                                       "Y/N Alcohol"};
inline constexpr std::array<std::string_view, 3> kPrintSettingItems = {"Print All", "Print Limit",
                                                                       "No Print"};
inline constexpr std::array<std::string_view, 4> kRFFreqItems = {"433MHz", "868MHz", "905MHz",
                                                                 "2.4GHz"};
inline constexpr std::array<std::string_view, 4> kStandardItems = {"EN16280", "US", "AS3547",
                                                                   "OPEN"};
// The four UK entries and USA come first, then the rest in alphabetical order, with Other among
// them. Where a country appears twice, (Low) comes just before (Norm). The Scot entry keeps its
// trailing tab, so its text includes the tab wherever it is shown or compared. The declared size
// must match the number of entries: any slot left without an initializer would be an empty view,
// which ItemOrIndex would return as blank text instead of the index.
inline constexpr std::array<std::string_view, 54> kCountryItems = {"UK (England)",
                                                                   "UK (NI)",
                                                                   "UK (Scot)\t",
                                                                   "UK (Wales)",
                                                                   "USA",
                                                                   "Australia (Low)",
                                                                   "Australia (Norm)",
                                                                   "Austria (Low)",
                                                                   "Austria (Norm)",
                                                                   "Belgium",
                                                                   "Canada",
                                                                   "Croatia (Low)",
                                                                   "Croatia (Norm)",
                                                                   "Cyprus",
                                                                   "Czech Rep",
                                                                   "Denmark",
                                                                   "Estonia",
                                                                   "Finland",
                                                                   "France (Low)",
                                                                   "France (Norm)",
                                                                   "Germany (Low)",
                                                                   "Germany (Norm)",
                                                                   "Greece (Low)",
                                                                   "Greece (Norm)",
                                                                   "Hungary",
                                                                   "Iceland",
                                                                   "Ireland (Low)",
                                                                   "Ireland (Norm)",
                                                                   "Italy (Low)",
                                                                   "Italy (Norm)",
                                                                   "Luxemb'g (Low)",
                                                                   "Luxemb'g (Norm)",
                                                                   "Malta",
                                                                   "NL (Low)",
                                                                   "NL (Norm)",
                                                                   "Norway",
                                                                   "NZ (Low)",
                                                                   "NZ (Norm)",
                                                                   "Other",
                                                                   "Poland",
                                                                   "Portugal (Low)",
                                                                   "Portugal (Norm)",
                                                                   "Romania",
                                                                   "Russia",
                                                                   "Slovakia",
                                                                   "Slovenia (Low)",
                                                                   "Slovenia (Norm)",
                                                                   "Spain (Low)",
                                                                   "Spain (Norm)",
                                                                   "Sweden",
                                                                   "Swiss (Low)",
                                                                   "Swiss (Norm)",
                                                                   "Turkey",
                                                                   "UAE"};

// The entry at index, or the index in decimal when the list has no such entry,
// so that every byte a device reports has a readable text.
inline std::string ItemOrIndex(std::span<const std::string_view> items, unsigned index) {
    // The index is unsigned, so no negative case exists. A uint8_t argument widens to it: a unit
    // byte of 200 is past the four units and gives "200".
    if (index < items.size()) return std::string(items[index]);
    return std::to_string(index);
}

// All 256 byte values are covered: 0 gives "English" and any other value gives its number.
inline std::string LanguageName(uint8_t language) {
    return ItemOrIndex(kLanguageItems, language);
}
inline std::string UnitName(uint8_t unit) {
    return ItemOrIndex(kUnitItems, unit);
}

// 31 radio channels, 80 to 110; all but the last carry a trailing tab, as designed.
inline std::string RFChannelItem(unsigned index) {
    // Indices from 31 on give only the bare channel number, without the CH-NO prefix: 31 gives
    // "111".
    if (index > 30) return std::to_string(index + 80);
    // Index 0 gives "CH-NO80" followed by a tab; index 30 gives "CH-NO110" without one.
    std::string item = "CH-NO" + std::to_string(80 + index);
    if (index < 30) item += '\t';
    return item;
}
