#pragma once

#include <string>
#include <vector>

#include "input/Statistics.h"

namespace eqnet {

// The three input files of a generating run, written so that the readers
// give back exactly the same values: every double in its shortest
// round-trip form ("1e-05", "0.002138"), integers in decimal, one blank
// between the numbers of a line and a line feed after each line.

// "default.dat" in the example's layout, the counts being the row counts:
//   Network dimensions X Y Z
//   <lengthX> <lengthY> <lengthZ>
//   Pores Throats
//   <pore rows> <throat rows>
void appendParameterFile(std::string& out, const Statistics& statistics);
// One line of "PoreData.txt": coordination volume radius shapeFactor length.
void appendPoreRow(std::string& out, const PoreDataRow& row);
// One line of "throatData.txt": radius shapeFactor totalLength length volume.
void appendThroatRow(std::string& out, const ThroatDataRow& row);

// One line of "throatEnds.txt": side radius1 radius2 distance sideLength1
// sideLength2.
void appendThroatEndRow(std::string& out, const ThroatEndRow& row);

std::string parameterFileText(const Statistics& statistics);
std::string poreStatisticsText(const std::vector<PoreDataRow>& rows);
std::string throatStatisticsText(const std::vector<ThroatDataRow>& rows);
std::string throatEndStatisticsText(const std::vector<ThroatEndRow>& rows);

// Checks that the files would read back: box lengths positive and finite,
// every row value finite, at most 2147483647 rows of each kind, and the
// rows of "throatEnds.txt" (if any) one for each throat row. Otherwise a
// RunError naming the file, row and column.
void checkStatisticsWritable(const Statistics& statistics);

} // namespace eqnet
