#pragma once
// What Bouncel's Contraptions reads from its level tables and fixed data:
// how many parts and decoys a level and stage lay out, where they lie, the
// choice of the next contraption row with its build order and decoys, and
// the content rules the tables must keep (a broken table ends in the fatal
// box naming it; the decoy draw would otherwise never end).
#include <cstdint>

#include "SSimpleTable.h"
#include "SString.h"

enum : int32_t {
    kContraptionMaxParts = 8,
    kContraptionMaxDecoys = 5,
    kContraptionMaxOnTable = 13,
    kContraptionStages = 5,
};

// Parts of a contraption: 5, 7, 8 by level.
int32_t ContraptionPartCount(int32_t level);
// Decoys: 0, 2, and at level 2 four for stages 1-2, five for stages 3-5.
int32_t ContraptionDecoyCount(int32_t level, int32_t stage);
int32_t ContraptionPartsOnTable(int32_t level, int32_t stage);
// The largest decoy count of the level over its stages.
int32_t ContraptionMostDecoys(int32_t level);

// Centre of table place i for the level and stage.
struct ContraptionPlace {
    int32_t x, y;
};
ContraptionPlace ContraptionPlaceAt(int32_t level, int32_t stage, int32_t index);

// The table files of a level (0..2): "L1parts.txt" .. "L3contr.txt".
const char *ContraptionPartsTableName(int32_t level);
const char *ContraptionTableName(int32_t level);

// The parts table must hold PartCount + the level's largest decoy count
// distinct names, else the fatal box naming it.
void CheckContraptionPartsTable(const SSimpleTable &parts, const char *partsName, int32_t level);

// Splits a "parts" cell at single spaces into at most max names; answers
// the count found (more than max are counted, not stored).
int32_t SplitContraptionParts(const char *cell, SString *out, int32_t max);

// For i from 0: swaps names[i] with an SRangePicker over i..count - 1.
void ShuffleNames(SString *names, int32_t count, int32_t randomFlag);

// The choice of the next contraption: the row after the previous one
// (wrapping), its parts in a new random order, and the decoys drawn from
// the parts table (distinct, none a part of the contraption). A cell with
// other than PartCount distinct names, or naming a part the parts table
// lacks, ends in the fatal box naming the table and row.
struct ContraptionChoice {
    int32_t row = 0;
    int32_t partCount = 0;
    int32_t decoyCount = 0;
    SString parts[kContraptionMaxParts];
    SString decoys[kContraptionMaxDecoys];
};
ContraptionChoice PickContraptionRow(const SSimpleTable &parts, const char *partsName, const SSimpleTable &contraptions,
                                     const char *contraptionsName, int32_t level, int32_t stage, int32_t previousRow);
