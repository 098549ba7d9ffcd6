/*
 * Splits the frame into a grid of cells and gives each cell one random byte, so each cell turns
 * all at once.
 */
#include "model/wipes/MatrixWipe.h"

#include "platform/archive/Archive.h"

#include <algorithm>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(MatrixWipe, Wipe, kVersionableSchema | 1)

void MatrixWipe::OwnFields(FieldVisitor& v) {
    v.Field("columns", columns_, ClampCells);
    v.Field("rows", rows_, ClampCells);
}

// Maps a stored count to a cell count: zero or less gives 1, 1000 gives size, 500 gives size/2,
// and anything beyond size is capped at size.
int32_t MatrixWipe::CellsFor(int32_t count, int32_t size) {
    int32_t n = count;
    if (n <= 0)
        n = 1;
    else if (n == 1000)
        n = size;
    else if (n == 500)
        n = size / 2;
    else if (n > size)
        n = size;
    return std::max(n, 1);
}

int MatrixWipe::CreateAlphaDib(Dib& image) {
    const int64_t W = image.Width(), H = image.AbsHeight();
    const int64_t c = CellsFor(columns_, static_cast<int32_t>(W));
    const int64_t r = CellsFor(rows_, static_cast<int32_t>(H));
    std::vector<uint8_t> cells(static_cast<size_t>(c * r));
    // Values fall in 0..254.
    for (uint8_t& cell : cells)
        cell = static_cast<uint8_t>(Random() % 255);
    // The cell bytes are returned directly, without Store. With W 640 and columns 1000, c = 640
    // and each column of pixels is its own cell.
    ForEachPixel(image, [&](int x, int y) { return cells[(y * r / H) * c + x * c / W]; });
    return 1;
}

} // namespace orvik
