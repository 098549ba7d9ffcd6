/*
 * Test helpers shared by imaging tests: they open and read back the diagnostics log, build small
 * 8-bit grey and 24-bit images from nested pixel tables and read them back, move whole files to
 * and from byte vectors, run shell commands and capture their output, and pack or unpack
 * little-endian integers for hand-built files. The image helpers take and give rows top first, so
 * a test can write an image as a literal table and compare it with PixelsOf or Bytes8.
 */
#include "support/ImagingTestSupport.h"

#include "base/DiagnosticsLog.h"
#include "support/TestHome.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace orvik::test {

void OpenTestLog() {
    OpenLog(Home(), 0);
}

std::string LogText() {
    return ReadFile(LogPath());
}

// LogText reads the whole file on each call, so this sees every line written so far, matched as a
// substring anywhere rather than as a whole line.
bool LogHas(const std::string& line) {
    return LogText().find(line) != std::string::npos;
}

// Width comes from rows[0] and height from the row count, so the table must hold at least one row
// and every row should be as long as the first.
RefPtr<Dib> MakeGrey8(const std::vector<std::vector<int>>& rows) {
    RefPtr<Dib> d = new Dib;
    d->Create(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 8);
    // The 256-entry ramp from black to white makes each byte its own grey level: 0 is black and
    // 255 is white.
    d->SetColorRamp(256, Rgb(0, 0, 0), Rgb(255, 255, 255));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            *d->PixelAddress(static_cast<int>(x), static_cast<int>(y)) =
                static_cast<uint8_t>(rows[y][x]);
    return d;
}

RefPtr<Dib> Make24(const std::vector<std::vector<uint32_t>>& rows) {
    RefPtr<Dib> d = new Dib;
    d->Create(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 24);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            uint8_t* p = d->PixelAddress(static_cast<int>(x), static_cast<int>(y));
            ColorRef c = rows[y][x];
            // Pixels are stored blue, green, red in memory, so a pure red colour goes in as the
            // bytes 0, 0, 255.
            p[0] = BlueOf(c);
            p[1] = GreenOf(c);
            p[2] = RedOf(c);
        }
    return d;
}

std::vector<std::vector<uint32_t>> PixelsOf(const Dib& dib) {
    std::vector<std::vector<uint32_t>> out(dib.AbsHeight());
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < dib.Width(); ++x)
            out[y].push_back(dib.GetPixel(x, y));
    return out;
}

std::vector<std::vector<int>> Bytes8(const Dib& dib) {
    std::vector<std::vector<int>> out(dib.AbsHeight());
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < dib.Width(); ++x)
            out[y].push_back(*dib.PixelAddress(x, y));
    return out;
}

// In one read: byte by byte, unoptimised as the tests' code is built, a
// movie's raw frames took seconds.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    // Opened at the end so that tellg gives the size for a single allocation and read; a file that
    // cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cut down to what the read actually returned, so a short read yields only the bytes that
    // arrived.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // True only when both the open and the write succeeded, because a failed open leaves the
    // stream failed and the write then does nothing.
    return static_cast<bool>(out);
}

std::vector<uint8_t> RunCommand(const std::string& command, int* status) {
    std::vector<uint8_t> out;
    // Only standard output is captured through the pipe; standard error goes wherever the test's
    // own goes.
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.insert(out.end(), buf, buf + n);
    int rc = pclose(p);
    // pclose gives a wait status: a normal exit gives its exit code, and an end by a signal gives
    // -1.
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string ImageMagickConvert() {
    // A stand-in "convert" earlier on the path may not be ImageMagick: ask
    // each candidate for its version.
    for (const char* c : {"convert-im6.q16", "/usr/bin/convert", "magick", "convert"}) {
        int status = 0;
        std::vector<uint8_t> v = RunCommand(std::string(c) + " -version 2>/dev/null", &status);
        std::string text(v.begin(), v.end());
        // The candidate must both exit with status 0 and mention ImageMagick in its version text.
        if (status == 0 && text.find("ImageMagick") != std::string::npos)
            return c;
    }
    return std::string();
}

void PutU16(std::vector<uint8_t>& v, uint16_t x) {
    // Low byte first: 0x1234 is appended as 0x34 and then 0x12.
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

uint32_t GetU32(const std::vector<uint8_t>& v, size_t at) {
    // The top byte is widened to uint32_t before its shift of 24, so a byte of 0x80 or more shifts
    // as unsigned; the lower bytes fit in an int after promotion. The bytes at+0 to at+3 must
    // exist.
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (static_cast<uint32_t>(v[at + 3]) << 24);
}

uint16_t GetU16(const std::vector<uint8_t>& v, size_t at) {
    return static_cast<uint16_t>(v[at] | (v[at + 1] << 8));
}

} // namespace orvik::test
