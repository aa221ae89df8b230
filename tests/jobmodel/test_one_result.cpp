// Result figures: the text form, the derived figures and the two rankings.
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "jobmodel/results/OneResult.h"
#include "platform/log/ErrorLog.h"
#include "platform/rtl/NestError.h"

namespace quorvan {
namespace {

// A record with every printed figure set.
void FillSample(TOneResult& r) {
  r.Completed = true;
  // This figure and several below carry more decimals than the text prints, so the sample also
  // fixes the rounding: 81.23456 must print as 81.235.
  r.UsageRate = 81.23456;
  r.BoundBoxRate = 77.5;
  r.NestedTotalArea = 123456.7891;
  r.LastPartCount = 7;
  r.LastPlateRate = 64.0621;
  r.LastPlateBoxRate = 70.25;
  r.PlateKinds = 2;
  r.PlateCount = 5;
  r.PartCount = 140;
  // The remnant area goes through its setter, which takes positive values only; the DerivedFigures
  // test shows a negative one being ignored.
  r.SetLastPlateRemnantArea(4321.1234);
  r.PriorityUsageRate = 12.3456;
  r.TotalPlateArea = 5000000.0;
  r.LastPlateArea = 1000000.0;
  r.LastPlateNestedBoxHeight = 456.7894;
  r.MainHeauristics = 3;
  // Printed with six decimals where the other fractions get three, so 987.6543219 becomes
  // 987.654322.
  r.LastNestedWidth = 987.6543219;
}

// Seventeen figures in a fixed order. The parser goes by position and not by label, as the bare
// number lists in later tests show, so moving a figure here changes what an already stored text
// means.
const char* const kSampleText =
    "Completed: 1; UsageRate: 81.235; AABBRate: 77.500; NestedTotalArea: 123456.789; LPartCt: 7; "
    "LPRate: 64.062; LPBoxRate: 70.250; PlateKinds: 2; PlateCount: 5; PartCount: 140; LRemArea: 4321.123; "
    "PriRate: 12.346; TPArea: 5000000.000; LPArea: 1000000.000; LPHt: 456.789; Heaus: 3; LWd: 987.654322";

TEST(OneResultText, SamplePrintsThePatternAndRoundTrips) {
  TOneResult r;
  FillSample(r);
  EXPECT_EQ(r.ToString(), kSampleText);

  // The expected values are the rounded ones from the text, not those set by FillSample; the round
  // trip keeps what was printed and loses further decimals.
  const std::unique_ptr<TOneResult> back = TOneResult::ParseFromString(r.ToString());
  EXPECT_EQ(back->Source, nullptr);
  EXPECT_TRUE(back->Completed);
  EXPECT_DOUBLE_EQ(back->UsageRate, 81.235);
  EXPECT_DOUBLE_EQ(back->BoundBoxRate, 77.5);
  EXPECT_DOUBLE_EQ(back->NestedTotalArea, 123456.789);
  EXPECT_EQ(back->LastPartCount, 7);
  EXPECT_DOUBLE_EQ(back->LastPlateRate, 64.062);
  EXPECT_DOUBLE_EQ(back->LastPlateBoxRate, 70.25);
  EXPECT_EQ(back->PlateKinds, 2);
  EXPECT_EQ(back->PlateCount, 5);
  EXPECT_EQ(back->PartCount, 140);
  EXPECT_DOUBLE_EQ(back->GetLastPlateRemnantArea(), 4321.123);
  EXPECT_DOUBLE_EQ(back->PriorityUsageRate, 12.346);
  EXPECT_DOUBLE_EQ(back->TotalPlateArea, 5000000.0);
  EXPECT_DOUBLE_EQ(back->LastPlateArea, 1000000.0);
  EXPECT_DOUBLE_EQ(back->LastPlateNestedBoxHeight, 456.789);
  EXPECT_EQ(back->MainHeauristics, 3);
  EXPECT_DOUBLE_EQ(back->LastNestedWidth, 987.654322);
  // Printing the parsed record gives the same text again, so rounding happens once and does not
  // drift over repeated trips.
  EXPECT_EQ(back->ToString(), kSampleText);
}

// A minus sign must survive both with an integer and with fractions, although a dash may also
// stand inside a label, as in "a-b" below.
TEST(OneResultText, NegativeFiguresComeBackNegative) {
  TOneResult r;
  r.LastNestedWidth = -12.5;
  r.MainHeauristics = -4;
  r.UsageRate = -0.25;
  const std::unique_ptr<TOneResult> back = TOneResult::ParseFromString(r.ToString());
  EXPECT_DOUBLE_EQ(back->LastNestedWidth, -12.5);
  EXPECT_EQ(back->MainHeauristics, -4);
  EXPECT_DOUBLE_EQ(back->UsageRate, -0.25);
  // A dash that starts no number is text.
  const std::unique_ptr<TOneResult> dash =
      TOneResult::ParseFromString("a-b: 1; 2; 3; 4; 5; 6; 7; 8; 9; 10; -.5; - 7");
  EXPECT_DOUBLE_EQ(dash->GetLastPlateRemnantArea(), 0.0);  // −0.5 is no area to keep
  // The twelfth figure is "- 7": the blank after the dash makes it text, so the value is 7 and not
  // -7. In "-.5" the dash does count as a sign; read as 0.5, the area would have been kept.
  EXPECT_DOUBLE_EQ(dash->PriorityUsageRate, 7.0);
}

TEST(OneResultText, ShortAndBadTexts) {
  {
    TCerrCapture log;
    // Nine figures are one too few. Such a text is not an exception: one line is logged and a
    // record with its default figures comes back, so Completed stays false although the first
    // figure is 1.
    const std::unique_ptr<TOneResult> r = TOneResult::ParseFromString("1; 2; 3; 4; 5; 6; 7; 8; 9");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "May be Error Input String!!!");
    EXPECT_FALSE(r->Completed);
    EXPECT_EQ(r->PartCount, 0);
    // The default height is 0.1 and not zero, unlike the part count above.
    EXPECT_DOUBLE_EQ(r->LastPlateNestedBoxHeight, 0.1);
  }
  struct TCase {
    std::string Text;
    std::string Error;
  };
  // With ten figures the conversion starts, and a bad one raises an error that quotes it. The
  // position decides the type: the first and tenth are integers, so "1.0" fails there, while the
  // second and fourth are floating point. 99999999999 is all digits but exceeds 32 bits.
  const std::vector<TCase> cases = {
      {"1; 1.2.3; 3; 4; 5; 6; 7; 8; 9; 10", "'1.2.3' is not a valid floating point value"},
      {"1; 2; 3; 4; 5; 6; 7; 8; 9; 99999999999", "'99999999999' is not a valid integer value"},
      {"1.0; 2; 3; 4; 5; 6; 7; 8; 9; 10", "'1.0' is not a valid integer value"},
      {"1; 2; 3; 4x; 5; 6; 7; 8; 9; 10", "'4x' is not a valid floating point value"},
  };
  for (const TCase& c : cases) {
    try {
      // The record is dropped, since a return at all is the failure. An exception of another type
      // passes the handler below and fails the test as well.
      TOneResult::ParseFromString(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const ENestError& e) {
      EXPECT_EQ(std::string(e.what()), c.Error);
    }
  }
}

// A number format with a decimal comma.
struct TCommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(OneResultText, FormatIgnoresTheGlobalLocale) {
  // The new locale owns the facet and deletes it, so the bare new needs no matching delete. The
  // call returns the former global locale, which is kept for the way back.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
  TOneResult r;
  FillSample(r);
  const std::string text = r.ToString();
  const std::unique_ptr<TOneResult> back = TOneResult::ParseFromString(text);
  // The global locale belongs to the whole process, so it is put back before the checks; otherwise
  // later tests would run with the decimal comma.
  std::locale::global(previous);
  EXPECT_EQ(text, kSampleText);
  EXPECT_DOUBLE_EQ(back->UsageRate, 81.235);
}

TEST(OneResultText, PlateUsedInfo) {
  TOneResult r;
  FillSample(r);
  // Values that no plate figures would give, so that a refused text can be seen to leave both
  // outputs untouched.
  double area = -1.0;
  std::int32_t count = -1;
  EXPECT_TRUE(TOneResult::GetPlateUsedInfo(r.ToString(), area, count));
  EXPECT_DOUBLE_EQ(area, 5000000.0);
  EXPECT_EQ(count, 5);
  area = -1.0;
  count = -1;
  // The wanted figures are the ninth and the thirteenth, yet thirteen figures are refused: the
  // text must hold at least fourteen. In the number lists each value equals its position, which
  // shows the figures that were picked.
  EXPECT_FALSE(TOneResult::GetPlateUsedInfo("1; 2; 3; 4; 5; 6; 7; 8; 9; 10; 11; 12; 13", area, count));
  EXPECT_DOUBLE_EQ(area, -1.0);
  EXPECT_EQ(count, -1);
  EXPECT_TRUE(TOneResult::GetPlateUsedInfo("1; 2; 3; 4; 5; 6; 7; 8; 9; 10; 11; 12; 13; 14", area, count));
  EXPECT_DOUBLE_EQ(area, 13.0);
  EXPECT_EQ(count, 9);
}

TEST(OneResultFigures, DerivedFigures) {
  TOneResult r;
  r.LastPlateArea = 400.0;
  r.TotalPlateArea = 1000.0;
  r.PlateKinds = 1;
  r.PlateCount = 1;
  EXPECT_DOUBLE_EQ(r.PlateAvgArea(), 400.0);
  r.PlateKinds = 2;
  EXPECT_DOUBLE_EQ(r.PlateAvgArea(), 400.0);  // several kinds on one plate
  r.PlateCount = 3;
  // With several plates the last one is left out of the average: (1000 - 400) / (3 - 1) = 300, not
  // 1000 / 3.
  EXPECT_DOUBLE_EQ(r.PlateAvgArea(), 300.0);

  r.UsageRate = 70.0;
  r.LastPlateRate = 40.0;
  // The last plate's rate is taken out of the mean: (70 * 3 - 40) / 2 = 85. A single plate has no
  // others to average, so its own rate of 40 counts, and no plates give 0.
  EXPECT_DOUBLE_EQ(r.UsageRateStd(), 85.0);
  r.PlateCount = 1;
  EXPECT_DOUBLE_EQ(r.UsageRateStd(), 40.0);
  r.PlateCount = 0;
  EXPECT_DOUBLE_EQ(r.UsageRateStd(), 0.0);

  // No area has been placed yet, so there is nothing to divide by and the ratio is 1. With figures
  // set it is 50 / 200 = 0.25.
  EXPECT_DOUBLE_EQ(r.NestedRemnantRatio(), 1.0);
  r.NestedTotalArea = 200.0;
  r.NestedRemnantArea = 50.0;
  EXPECT_DOUBLE_EQ(r.NestedRemnantRatio(), 0.25);

  r.PlatesRate.Add(42, 77.0);
  EXPECT_DOUBLE_EQ(r.PlateUsageRate(42), 77.0);
  // A plate with no entry gives -1, which cannot be mistaken for a real rate of 0.
  EXPECT_DOUBLE_EQ(r.PlateUsageRate(43), -1.0);
  EXPECT_EQ(r.GetPlateCount(nullptr), 0);

  // The remnant area is taken from the polygon once and kept; only positive values are set.
  EXPECT_DOUBLE_EQ(r.GetLastPlateRemnantArea(), 0.0);
  // The read just above gave 0 before there was a polygon. That zero does not stick: the next read
  // takes 10 * 5 = 50 from the polygon.
  r.LastPlateRemnant = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 10, 5)));
  EXPECT_DOUBLE_EQ(r.GetLastPlateRemnantArea(), 50.0);
  r.SetLastPlateRemnantArea(-3.0);
  EXPECT_DOUBLE_EQ(r.GetLastPlateRemnantArea(), 50.0);

  // The copy holds figures only. Its remnant area is still 50 without a polygon, so it must come
  // from the value already kept.
  const std::unique_ptr<TOneResult> c = r.CloneInfo();
  EXPECT_DOUBLE_EQ(c->GetLastPlateRemnantArea(), 50.0);
  EXPECT_EQ(c->LastPlateRemnant.Count(), 0u);
  EXPECT_EQ(c->PlatesRate.Count(), 0u);
}

// Starts from a record that asks for another direction, then spoils one condition at a time and
// repairs it before the next, so each false answer has one cause.
TEST(OneResultFigures, NeedAnotherDirection) {
  TOneResult r;
  r.NestedTotalArea = 1000.0;
  r.NestedRemnantArea = 100.0;
  r.PlateCount = 1;
  r.PlateKinds = 1;
  r.BoundBoxRate = 60.0;
  r.PartCount = 10;
  r.PartKinds = 2;
  EXPECT_TRUE(r.NeedAnotherDirection());
  r.BoundBoxRate = 49.9;
  EXPECT_FALSE(r.NeedAnotherDirection());
  r.BoundBoxRate = 60.0;
  // The remnant ratio rises from 100 / 1000 = 0.1 to 0.4, which is too much for another try.
  r.NestedRemnantArea = 400.0;
  EXPECT_FALSE(r.NeedAnotherDirection());
  r.NestedRemnantArea = 100.0;
  r.PartKinds = 1;
  r.PartCount = 3;
  EXPECT_FALSE(r.NeedAnotherDirection());
  r.PartKinds = 2;
  r.PlateCount = 2;
  r.PlateKinds = 2;
  r.PartCount = 3;
  EXPECT_FALSE(r.NeedAnotherDirection());  // 1.5 parts per plate
}

// --- Rankings ---

// Two records alike in every figure: one full plate, rates near 80.
void FillBase(TOneResult& r) {
  r.Completed = true;
  r.PartCount = 100;
  r.PartKinds = 3;
  r.PlateCount = 1;
  r.PlateKinds = 1;
  r.UsageRate = 80.0;
  r.LastPlateRate = 80.0;
  r.BoundBoxRate = 80.0;
  r.LastPlateBoxRate = 80.0;
  // The area agrees with the rates: 800000 of 1000000 is 80 per cent. The cases below then shift
  // single figures from this common base.
  r.NestedTotalArea = 800000.0;
  r.TotalPlateArea = 1000000.0;
  r.LastPlateArea = 1000000.0;
  r.LastPlateNestedBoxHeight = 500.0;
  r.LastPartCount = 100;
}

// Compare is the expected CompareTo result seen from S. Its sign names the winner, its size the
// rule that decided, and 0 means that no rule did. Better is what S.BetterThan(O) must say, which
// may be true even where Compare is 0.
struct TRankCase {
  const char* Name;
  std::function<void(TOneResult& S, TOneResult& O)> Setup;
  std::int32_t Compare;
  bool Better;
};

TEST(OneResultRanking, Table) {
  const std::vector<TRankCase> cases = {
      {"S completed, O not", [](TOneResult&, TOneResult& O) { O.Completed = false; }, 1, true},
      {"3 against 4 plates",
       [](TOneResult& S, TOneResult& O) {
         S.PlateCount = 3;
         O.PlateCount = 4;
       },
       2, true},
      {"O placed no part",
       [](TOneResult& S, TOneResult& O) {
         S.Completed = O.Completed = false;
         O.PartCount = 0;
         O.NestedTotalArea = 0.0;
       },
       12, true},
      {"step 5 decides nothing, BetterThan goes on to usage",
       [](TOneResult& S, TOneResult& O) {
         S.PlateCount = O.PlateCount = 2;
         S.LastPlateRate = O.LastPlateRate = 60.0;
         S.UsageRate = 80.005;
       },
       0, true},
      {"usage higher by 0.005", [](TOneResult& S, TOneResult&) { S.UsageRate = 80.005; }, 0, true},
      {"usage higher by 0.1", [](TOneResult& S, TOneResult&) { S.UsageRate = 80.1; }, 6, true},
      {"bound-box rate lower by 1.0", [](TOneResult& S, TOneResult&) { S.BoundBoxRate = 79.0; }, 8, true},
      {"bound-box rate lower by 0.005", [](TOneResult& S, TOneResult&) { S.BoundBoxRate = 79.995; }, 0, true},
      {"more parts on the single plate",
       [](TOneResult& S, TOneResult& O) {
         // On a single plate more parts win, by rule 9. With several plates, in the next case,
         // fewer parts on the last plate win, by rule 10.
         S.LastPartCount = 60;
         O.LastPartCount = 59;
       },
       9, true},
      {"fewer parts on the last of several",
       [](TOneResult& S, TOneResult& O) {
         S.PlateCount = O.PlateCount = 2;
         S.LastPartCount = 5;
         O.LastPartCount = 6;
       },
       10, true},
      {"all equal, longer shared cut", [](TOneResult& S, TOneResult&) { S.CommonedLength = 10.0; }, 0, true},
      {"all equal", [](TOneResult&, TOneResult&) {}, 0, false},
      {"mode 1, fewer plate kinds for a small extra area",
       [](TOneResult& S, TOneResult& O) {
         // S uses one kind of plate against three, for 1000000 against 980000 of plate area, about
         // 2 per cent more.
         S.NestMode = O.NestMode = 1;
         O.PlateKinds = 3;
         O.TotalPlateArea = 980000.0;
       },
       1, true},
      {"uncompleted, placed area beyond the relative bound",
       [](TOneResult& S, TOneResult& O) {
         // The gain is 2.1 / 1000 = 0.0021 here and counts; 1.9 / 1000 = 0.0019 in the next case
         // does not, for either ranking.
         S.Completed = O.Completed = false;
         O.NestedTotalArea = 1000.0;
         S.NestedTotalArea = 1002.1;
       },
       12, true},
      {"uncompleted, placed area within the relative bound",
       [](TOneResult& S, TOneResult& O) {
         S.Completed = O.Completed = false;
         O.NestedTotalArea = 1000.0;
         S.NestedTotalArea = 1001.9;
       },
       0, false},
      // Where BetterThan reads other thresholds than CompareTo.
      {"uncompleted, small placed areas: the area floor differs",
       [](TOneResult& S, TOneResult& O) {
         // The gain is 0.05 / 5 = 1 per cent, enough for the relative test of CompareTo, but
         // BetterThan does not count so small an area.
         S.Completed = O.Completed = false;
         O.NestedTotalArea = 5.0;
         S.NestedTotalArea = 5.05;
       },
       12, false},
      {"equal plate counts, last plates differ by 0.015 without relative weight",
       [](TOneResult& S, TOneResult& O) {
         // S has the emptier last plate, which wins at equal usage, but by too little for
         // CompareTo to see.
         S.PlateCount = O.PlateCount = 2;
         S.LastPlateRate = 60.0;
         O.LastPlateRate = 60.015;
       },
       0, true},
      {"several plate kinds, priority usage higher by 0.015",
       [](TOneResult& S, TOneResult& O) {
         S.PlateKinds = O.PlateKinds = 2;
         S.PriorityUsageRate = 0.015;
       },
       0, true},
      {"several plate kinds, priority usage higher by 0.03",
       [](TOneResult& S, TOneResult& O) {
         S.PlateKinds = O.PlateKinds = 2;
         S.PriorityUsageRate = 0.03;
       },
       14, true},
  };
  for (const TRankCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOneResult S;
    TOneResult O;
    FillBase(S);
    FillBase(O);
    c.Setup(S, O);
    EXPECT_EQ(S.CompareTo(O), c.Compare);
    // Swapping the sides must give the same rule with the opposite sign, or a sort by this order
    // would depend on which record came first.
    EXPECT_EQ(O.CompareTo(S), -c.Compare);
    EXPECT_EQ(S.BetterThan(O), c.Better);
    // Two records cannot each be better than the other. A false result is not checked backwards,
    // because equal records give false both ways.
    if (c.Better) {
      EXPECT_FALSE(O.BetterThan(S));
    }
  }
}

TEST(OneResultRanking, CompletedBeatsUncompletedInAllThree) {
  TOneResult S;
  TOneResult O;
  FillBase(S);
  FillBase(O);
  O.Completed = false;
  // The uncompleted record gets far more placed area than the 800000 of S, so completion has to be
  // tested before area for S to win.
  O.NestedTotalArea = 2e6;
  EXPECT_GT(S.CompareTo(O), 0);
  EXPECT_TRUE(S.BetterThan(O));
  EXPECT_EQ(S.CompareWithCloudEngineResult(O), 1);
  EXPECT_EQ(O.CompareWithCloudEngineResult(S), -1);
}

TEST(OneResultRanking, ZeroDivisorsNeverFail) {
  // Zero placed areas, heights, rates and plate boxes on either side: each ratio test that would
  // divide by zero does not apply; the ladder still ends in a rule.
  const std::vector<std::function<void(TOneResult&)>> zeros = {
      [](TOneResult& r) { r.NestedTotalArea = 0.0; },
      [](TOneResult& r) { r.LastPlateNestedBoxHeight = 0.0; },
      [](TOneResult& r) {
        r.BoundBoxRate = 0.0;
        r.LastPlateBoxRate = 0.0;
      },
      [](TOneResult& r) {
        r.LastPlateArea = 0.0;
        r.UsageRate = 0.0;
        r.LastPlateRate = 0.0;
      },
  };
  for (std::size_t i = 0; i < zeros.size(); ++i) {
    for (bool completed : {true, false}) {
      for (std::int32_t plates : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "zero set " << i << ", completed " << completed << ", plates " << plates);
        TOneResult S;
        TOneResult O;
        FillBase(S);
        FillBase(O);
        S.Completed = O.Completed = completed;
        S.PlateCount = O.PlateCount = plates;
        S.UsageRate = 81.0;
        // Both sides get a remnant, 8000 against 6000, so that the remnant comparison has polygons
        // to work on.
        S.LastPlateRemnant = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 100, 80)));
        O.LastPlateRemnant = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 100, 60)));
        // First the zeros are on one side, and both call orders are tried so that each record is
        // once the reference. Further down S gets them too, for zero against zero.
        zeros[i](O);
        const std::int32_t so = S.CompareTo(O);
        const std::int32_t os = O.CompareTo(S);
        // Which rule wins depends on the zero set, so only the range of rule numbers is checked.
        EXPECT_LE(std::abs(so), 14);
        EXPECT_LE(std::abs(os), 14);
        EXPECT_NO_THROW(S.BetterThan(O));
        EXPECT_NO_THROW(O.BetterThan(S));
        EXPECT_NO_THROW(S.CompareRemnant(O, 0.01));
        EXPECT_NO_THROW(S.CompareWithCloudEngineResult(O));
        zeros[i](S);
        EXPECT_LE(std::abs(S.CompareTo(O)), 14);
        EXPECT_NO_THROW(S.BetterThan(O));
      }
    }
  }
  // Step 5 with no placed area on the other side: the area test does not apply and the last-plate
  // rate decides.
  TOneResult S;
  TOneResult O;
  FillBase(S);
  FillBase(O);
  S.PlateCount = O.PlateCount = 2;
  // S has the higher usage and the lower last-plate rate, 50 against 60. Rule 3 gives it to S, the
  // side with the emptier last plate.
  S.UsageRate = 85.0;
  O.UsageRate = 80.0;
  S.LastPlateRate = 50.0;
  O.LastPlateRate = 60.0;
  O.NestedTotalArea = 0.0;
  EXPECT_EQ(S.CompareTo(O), 3);
  EXPECT_TRUE(S.BetterThan(O));
}

TEST(OneResultRanking, RemnantRule) {
  // Equal records but for the last-plate remnant: the larger remnant wins by rule 11.
  TOneResult S;
  TOneResult O;
  FillBase(S);
  FillBase(O);
  S.LastPlateRemnant = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 200, 100)));
  O.LastPlateRemnant = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 100, 100)));
  EXPECT_EQ(S.CompareRemnant(O, 0.01), 1);
  EXPECT_EQ(O.CompareRemnant(S, 0.01), -1);
  EXPECT_EQ(S.CompareTo(O), 11);
  EXPECT_EQ(O.CompareTo(S), -11);
  EXPECT_TRUE(S.BetterThan(O));
  EXPECT_FALSE(O.BetterThan(S));
  // Small remnants that differ little rank equal.
  O.LastPlateRemnant = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 20, 20)));
  S.LastPlateRemnant = TVHPolygon(TVPolyline2D::FromRect(TRect2D(0, 0, 20, 20.5)));
  // A record keeps the remnant area once it has been read, so S and O may still hold 20000 and
  // 10000. Fresh records make sure that 400 and 410 are compared.
  TOneResult S2;
  TOneResult O2;
  FillBase(S2);
  FillBase(O2);
  S2.LastPlateRemnant = S.LastPlateRemnant;
  O2.LastPlateRemnant = O.LastPlateRemnant;
  EXPECT_EQ(S2.CompareRemnant(O2, 0.01), 0);
}

}  // namespace
}  // namespace quorvan

namespace quorvan {
namespace {

// A summary service that is no TOneResult.
class TForeignInfo : public TInterfacedObject, public INestResultInfo {
 public:
  // The three bodies are stubs that make the class complete; the test needs just an object of
  // another type behind the interface.
  std::shared_ptr<INestResultInfo> CreateFromString(const std::string&) override { return nullptr; }
  std::int32_t CompareWith(INestResultInfo&) override { return 0; }
  std::string ToString() override { return {}; }
};

TEST(OneResultRanking, CompareWithNeedsAResultRecord) {
  TOneResult r;
  TForeignInfo foreign;
  // A foreign summary raises an error instead of ranking as equal, which could hide a mix-up of
  // engines.
  EXPECT_THROW(r.CompareWith(foreign), ENestError);
  TOneResult other;
  other.Completed = true;
  // A default record is not completed, so it loses to a completed one.
  EXPECT_EQ(r.CompareWith(other), -1);
}

}  // namespace
}  // namespace quorvan
