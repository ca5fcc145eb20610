/*
 * Checks the announcement datagram codec. One service is encoded and compared byte for byte with a
 * fixed datagram, then decoded back. A table of broken copies of that datagram gives, for each
 * one, the return value and how many services stay in the list. Further tests check the service
 * list's uniqueness rules, including during decoding, and the helpers for secure service names.
 */
#include "UAnnouncementDatagram.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

// The exact bytes EncodeAnnouncement gives for one service, network "Net", name "Svc", port 8650,
// as an announcement; the broken cases below each alter a copy of it.
const TBytes kOneService = {'T', 'V', 'X', 'S', 'V', 'C', 1, 1, 1, 0x21, 0xCA, 0, 3, 'N', 'e', 't', 0, 3, 'S', 'v', 'c', 0, 0, 0};

TEST(AnnouncementDatagram, EncodesAndDecodesOneServiceExactly) {
  TAnnouncedServicesList list;
  ASSERT_TRUE(list.Add("Net", "Svc", 8650, 0, {}));
  TBytes datagram;
  EncodeAnnouncement(AnnouncementPacketAnnounce, list, datagram);
  EXPECT_EQ(datagram, kOneService);

  TAnnouncedServicesList decoded;
  uint8_t type = 0;
  // The result is the count of bytes consumed, here the whole datagram.
  EXPECT_EQ(DecodeAnnouncement(datagram.data(), datagram.size(), type, decoded), 24);
  EXPECT_EQ(type, 1);
  ASSERT_EQ(decoded.Count(), 1);
  EXPECT_EQ(decoded.Items(0)->Network, "Net");
  EXPECT_EQ(decoded.Items(0)->Port, 8650);
  // An index past the count gives nullptr rather than failing.
  EXPECT_EQ(decoded.Items(1), nullptr);
}

TEST(AnnouncementDatagram, RefusesWhatIsNotAWholeValidDatagram) {
  struct Case {
    const char* name;
    TBytes bytes;
    int32_t result;
    int services;
  };
  TBytes lowerMagic = kOneService;
  lowerMagic[0] = 't';
  TBytes v2 = kOneService;
  v2[6] = 2;
  TBytes countTwo = kOneService;
  countTwo[8] = 2;
  TBytes netTooLong = kOneService;
  netTooLong[12] = 200;
  TBytes trailing = kOneService;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  // The result is 0 for a refused datagram, otherwise the bytes consumed. The services count shows
  // what stays in the list regardless: a count above the entries refuses the datagram yet keeps
  // the first entry. Trailing bytes still give 24, not 29, so only a caller comparing the result
  // with the size sees that the datagram is not whole.
  const Case cases[] = {
      {"cut by one", TBytes(kOneService.begin(), kOneService.end() - 1), 0, 0},
      {"eight bytes", TBytes(kOneService.begin(), kOneService.begin() + 8), 0, 0},
      {"empty count", {'T', 'V', 'X', 'S', 'V', 'C', 1, 2, 0}, 9, 0},
      {"magic case", lowerMagic, 0, 0},
      {"version 2", v2, 0, 0},
      {"count above entries", countTwo, 0, 1},
      {"length beyond bytes", netTooLong, 0, 0},
      {"bytes after the last entry", trailing, 24, 1},
  };
  for (const auto& c : cases) {
    TAnnouncedServicesList list;
    // 99 is a sentinel: with eight bytes or fewer, the type must be left untouched.
    uint8_t type = 99;
    EXPECT_EQ(DecodeAnnouncement(c.bytes.data(), c.bytes.size(), type, list), c.result) << c.name;
    EXPECT_EQ(list.Count(), c.services) << c.name;
    if (c.bytes.size() <= 8) {
      EXPECT_EQ(type, 99) << c.name;
    }
  }
}

TEST(AnnouncementDatagram, ListIsUniqueByNameAndPortAndDecodingDropsDuplicates) {
  TAnnouncedServicesList list;
  EXPECT_TRUE(list.Add("Net", "Admin", 8650, 1, {9, 9}));
  // Refused because port 8650 is taken, although the name differs.
  EXPECT_FALSE(list.Add("Net", "Other", 8650, 0, {}));
  // Refused because the name clashes once case is ignored, although the port is free.
  EXPECT_FALSE(list.Add("NET", "admin", 8450, 0, {}));
  EXPECT_TRUE(list.Add("Net", MakeSecureServiceName("Admin"), 8450, 0, {}));
  TBytes datagram;
  EncodeAnnouncement(AnnouncementPacketWithdraw, list, datagram);
  TAnnouncedServicesList decoded;
  // The clashing entry on 8450 survives decoding. Admin is appended, and Admin @SECURE is dropped
  // for its port, so Items(1) is Admin, which carries the data {9, 9}.
  decoded.Add("x", "y", 8450, 0, {});
  uint8_t type = 0;
  EXPECT_EQ(DecodeAnnouncement(datagram.data(), datagram.size(), type, decoded), static_cast<int32_t>(datagram.size()));
  EXPECT_EQ(type, 2);
  ASSERT_EQ(decoded.Count(), 2);
  EXPECT_EQ(decoded.Items(1)->Data, (TBytes{9, 9}));
  decoded.Remove(decoded.LocateByPort(8650));
  EXPECT_EQ(decoded.Count(), 1);
  // A null entry is accepted and ignored.
  decoded.Remove(nullptr);
}

TEST(AnnouncementDatagram, SecureServiceNames) {
  EXPECT_EQ(MakeSecureServiceName("Admin"), "Admin @SECURE");
  EXPECT_TRUE(IsSecureServiceName("Admin @SECURE"));
  EXPECT_FALSE(IsSecureServiceName("Admin @secure"));
  EXPECT_EQ(ServiceNameWithoutTags("Admin @SECURE"), "Admin");
  // Only the tag is stripped; surrounding blanks stay.
  EXPECT_EQ(ServiceNameWithoutTags(" Admin "), " Admin ");
}

}  // namespace
}  // namespace roamlens
