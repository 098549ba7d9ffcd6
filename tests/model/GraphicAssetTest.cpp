#include "model/GraphicAsset.h"

#include "base/DiagnosticsLog.h"
#include "imaging/Dib.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace orvik {

TEST(GraphicAsset, PicturesAreFittedOnBlackOrWhiteWhenMissing) {
    // A 40 x 20 picture: red on top of its first rows, blue elsewhere.
    RefPtr<Dib> source = new Dib;
    ASSERT_TRUE(source->Create(40, 20, 24));
    source->Set(0x0000FF);
    Rect top(0, 0, 40, 2);
    source->Set(0xFF0000, &top);
    std::string path = test::InHome("wide.bmp");
    ASSERT_TRUE(source->SaveToFile(path));

    RefPtr<GraphicAsset> graphic = new GraphicAsset(path, 90, 0);
    RefPtr<Dib> p = graphic->GetPicture(32, 24, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Width(), 32);
    EXPECT_EQ(p->AbsHeight(), 24);
    EXPECT_EQ(p->BitCount(), 24);
    // Its shape kept: 32 x 16 in the middle, black bars of 4 rows above
    // and below, whatever colour its corner has.
    for (int x : {0, 16, 31}) {
        EXPECT_EQ(p->GetPixel(x, 0), 0u) << x;
        EXPECT_EQ(p->GetPixel(x, 3), 0u) << x;
        EXPECT_EQ(p->GetPixel(x, 20), 0u) << x;
        EXPECT_EQ(p->GetPixel(x, 23), 0u) << x;
        EXPECT_EQ(p->GetPixel(x, 12), source->GetPixel(20, 10)) << x; // the picture
    }
    EXPECT_NE(p->GetPixel(16, 4), 0u);                        // its first row, red
    EXPECT_EQ(graphic->GetPicture(32, 24, 0).get(), p.get()); // cached at the same size

    ASSERT_TRUE(OpenLog(test::Home(), 0));
    RefPtr<GraphicAsset> missing = new GraphicAsset(test::InHome("gone.bmp"), 90, 0);
    RefPtr<Dib> white = missing->GetPicture(16, 12, 24);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->GetPixel(3, 3), 0xFFFFFFu);
    std::string log = LogPath();
    CloseLog();
    EXPECT_NE(test::ReadFile(log).find("GraphicAsset::GetDib: can't load " +
                                       test::InHome("gone.bmp") + "\n"),
              std::string::npos);
}

// On the title track pictures are wanted with transparency: a picture with
// its own (32 bits at the wanted size) keeps it, one without any covers
// what lies under it.
TEST(GraphicAsset, TransparencyOfAPictureWantedWithIt) {
    RefPtr<Dib> see = new Dib;
    ASSERT_TRUE(see->Create(8, 6, 32));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = see->PixelAddress(x, y);
            p[0] = 0;
            p[1] = p[2] = p[3] = x < 4 ? 0 : 128; // left clear, right half covering
        }
    std::string clear = test::InHome("see.bmp");
    ASSERT_TRUE(see->SaveToFile(clear));
    RefPtr<Dib> card = new Dib;
    ASSERT_TRUE(card->Create(8, 6, 24));
    card->Set(0x204080);
    std::string opaque = test::InHome("card.bmp");
    ASSERT_TRUE(card->SaveToFile(opaque));

    RefPtr<Dib> kept = RefPtr<GraphicAsset>(new GraphicAsset(clear, 90))->GetPicture(8, 6, 32);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->BitCount(), 32);
    EXPECT_EQ(kept->PixelAddress(1, 2)[3], 0);
    EXPECT_EQ(kept->PixelAddress(6, 2)[3], 128);
    EXPECT_EQ(kept->PixelAddress(6, 2)[2], 128);

    RefPtr<Dib> covering = RefPtr<GraphicAsset>(new GraphicAsset(opaque, 90))->GetPicture(8, 6, 32);
    ASSERT_TRUE(covering);
    ASSERT_EQ(covering->BitCount(), 32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(covering->PixelAddress(x, y)[3], 255) << x << "," << y;
}

} // namespace orvik
