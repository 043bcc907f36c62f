// The properties as they go on the bus: the metadata map and its keys.

#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "ui/mpris/player_adaptor.h"

namespace ui::mpris {
namespace {

// Passed as the fallback picture; tests that pass a null QString instead offer no icon at all.
const QString art = QStringLiteral("file:///usr/share/icons/hicolor/scalable/apps/x.svg");

TEST(BusMetadata, NamesTheTrackItsTitleLengthAndPicture) {
  PlayerProperties properties;
  // The length is in microseconds, so 45'000'000 is a track of 45 seconds.
  properties.metadata = TrackMetadata{3, 45'000'000, "Track 3"};
  const QVariantMap map = bus_metadata(properties, art);
  EXPECT_EQ(map.value("mpris:trackid").value<QDBusObjectPath>().path(),
            QString("/org/cdplayer/Track/3"));
  // The stored type is checked apart from the value, because toInt() would also convert a string
  // or a 64-bit number and hide a change of the type sent on the bus.
  EXPECT_EQ(map.value("xesam:trackNumber").typeId(), QMetaType::Int);
  EXPECT_EQ(map.value("xesam:trackNumber").toInt(), 3);
  EXPECT_EQ(map.value("xesam:title").toString(), QString("Track 3"));
  EXPECT_EQ(map.value("mpris:length").typeId(), QMetaType::LongLong);
  EXPECT_EQ(map.value("mpris:length").toLongLong(), 45'000'000);
  EXPECT_EQ(map.value("mpris:artUrl").toString(), art);
  // The five keys above and no others: album and artists were not set, so they must not appear
  // even as empty entries.
  EXPECT_EQ(map.size(), 5);
  // The general property lookup has to give the same map as the direct call, icon included.
  EXPECT_EQ(bus_value(Property::Metadata, properties, art).toMap(), map);
}

TEST(BusMetadata, NamesTheAlbumAndTheArtistsFromTheDiscsTitles) {
  PlayerProperties properties;
  properties.metadata = TrackMetadata{.track_number = 2,
                                      .length_us = 30'000'000,
                                      .title = "Caf\xc3\xa9",
                                      .album = "Tones",
                                      .artists = {"Guest"},
                                      .album_artists = {"The Generators"}};
  const QVariantMap map = bus_metadata(properties, QString());
  // The title is held as UTF-8: its five bytes must become four characters, the last two bytes
  // being one letter. Read as Latin-1 they would give five.
  EXPECT_EQ(map.value("xesam:title").toString(), QString::fromUtf8("Caf\xc3\xa9"));
  EXPECT_EQ(map.value("xesam:album").toString(), QString("Tones"));
  // Lists of strings, as MPRIS 2.2 has them ("as" on the bus).
  EXPECT_EQ(map.value("xesam:artist").typeId(), QMetaType::QStringList);
  // toStringList() turns a lone string into a list of one, so this check passes for either; the
  // type check before it tells them apart.
  EXPECT_EQ(map.value("xesam:artist").toStringList(), QStringList{"Guest"});
  EXPECT_EQ(map.value("xesam:albumArtist").toStringList(), QStringList{"The Generators"});
  // Track id, number, title, length, album and the two artist lists; with neither cover nor icon
  // there is no picture key.
  EXPECT_EQ(map.size(), 7);
}

TEST(BusMetadata, OffersTheDiscsCoverBeforeTheIcon) {
  PlayerProperties properties;
  properties.metadata = TrackMetadata{.track_number = 1,
                                      .length_us = std::nullopt,
                                      .title = "First",
                                      .art_url = "file:///home/u/.cache/cdplayer/covers/r.jpg"};
  EXPECT_EQ(bus_metadata(properties, art).value("mpris:artUrl").toString(),
            QString("file:///home/u/.cache/cdplayer/covers/r.jpg"));
  // The cover does not depend on an icon being there to replace.
  EXPECT_EQ(bus_metadata(properties, QString()).value("mpris:artUrl").toString(),
            QString("file:///home/u/.cache/cdplayer/covers/r.jpg"));
}

TEST(BusMetadata, LeavesOutWhatIsNotKnown) {
  PlayerProperties properties;
  properties.metadata = TrackMetadata{1, std::nullopt, "Track 1"};
  const QVariantMap map = bus_metadata(properties, QString());
  EXPECT_FALSE(map.contains("mpris:length"));
  EXPECT_FALSE(map.contains("mpris:artUrl"));
  EXPECT_FALSE(map.contains("xesam:album"));
  EXPECT_FALSE(map.contains("xesam:artist"));
  EXPECT_FALSE(map.contains("xesam:albumArtist"));
  // Track id, number and title remain, the least a known track yields.
  EXPECT_EQ(map.size(), 3);
  // With no track the map is empty, and the icon alone does not bring in a picture entry.
  EXPECT_TRUE(bus_metadata(PlayerProperties{}, art).isEmpty());
}

}  // namespace
}  // namespace ui::mpris
