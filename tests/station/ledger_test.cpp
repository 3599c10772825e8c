// The ledger: identities, pools and results. Each test has a new one, in a file, or at
// $FCX_TEST_LEDGER.
#include "station/ledger.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include "tests/phone_fixture.h"
#include "virtual_phone/core/database.h"
#include "virtual_phone/core/scratch.h"

namespace fcx_test {
namespace {

using station::Identity;
using station::Ledger;
using station::LedgerError;
using station::LedgerResult;
using station::NoLedger;
using station::open_ledger;

/// What a call threw, or nothing.
template <typename Call>
std::string refusal(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += (all.empty() ? "" : " ") + text;
  return all;
}

class LedgerTest : public testing::Test {
 protected:
  std::string place() const {
    const char* shared = getenv("FCX_TEST_LEDGER");
    return shared == nullptr ? file() : shared;
  }
  std::string file() const { return (folder_.path() / "made" / "ledger.db").string(); }
  Ledger& ledger() { return *ledger_; }

  /// What came of a claim: "KIND VALUE of UNIT at STATION" for each conflict, "drawn" before it for
  /// a number.
  std::string claimed(const std::string& unit, const std::vector<Identity>& identities,
                      const std::string& at = "one") {
    std::string told;
    for (const auto& [other, is_drawn] : ledger().claim(unit, at, identities)) {
      told += (is_drawn ? "drawn " : "") + other.identity.kind + " " + other.identity.value +
              " of " + other.unit + " at " + other.station + ";";
    }
    return told;
  }
  std::string drawn(const std::string& pool, const std::string& unit, size_t count = 1,
                    const std::string& at = "one") {
    return joined(ledger().draw(pool, unit, at, count));
  }
  /// "VALUE STATE UNIT" of each number.
  std::string numbers(const std::string& pool) {
    std::string told;
    for (const auto& each : ledger().numbers(pool, "")) {
      told += each.value + " " + each.state + " " + each.unit + ";";
    }
    return told;
  }
  /// Free, drawn, used and returned ones of the only pool.
  std::string counts() {
    const auto pools = ledger().pools();
    if (pools.size() != 1) return "";
    const auto& pool = pools.front();
    return std::to_string(pool.free) + " " + std::to_string(pool.drawn) + " " +
           std::to_string(pool.used) + " " + std::to_string(pool.returned);
  }
  std::string units(const std::string& key = "") {
    std::string told;
    ledger().each_unit(key, [&](const station::LedgerUnit& unit) {
      told += unit.key + ":";
      for (const auto& each : unit.identities) told += " " + each.identity.value;
      told += ";";
    });
    return told;
  }

 private:
  vp::Scratch folder_{vp::quick_directory(), "ledger", vp::Scratch::Kind::folder};
  std::unique_ptr<Ledger> ledger_ = open_ledger(place(), NoLedger::make);
};

TEST(IdentityTest, HasOneForm) {
  const struct {
    const char *kind, *value, *normal;
  } cases[] = {
      {"imei", " 49-015420-323751-8 ", "490154203237518"},
      {"imei", "490154203237517", "490154203237517"},  // check digits are not judged
      {"imei", "49015420323751", "!has 14 characters, not 15"},
      {"imei", "49015420323751A", "!is not made of digits"},
      {"imei", "000000000000000", "!no identity"},
      {"meid", "a0000012345678", "A0000012345678"},
      {"meid", "ffffffffffffff", "!no identity"},
      {"bt_address", "02:fc:0a:12:34:56", "02FC0A123456"},
      {"wlan_address", "02-FC-0A-12-34-5", "!has 11 characters, not 12"},
      {"wlan_address", "02fc.0a12.345g", "!is not made of hexadecimal digits"},
      {"wlan_address", "FF:FF:FF:FF:FF:FF", "!no identity"},
      {"serial", " qv 1:a\r\n", "qv 1:a"},
      {"serial", " \t", "!is empty"},
      {"serial", "0000", "!no identity"},
      {"serial", "a\001b", "!is not made of printable"},
      {"serial", "\xC3\xB6", "!is not made of printable"},
      {"hat", "1", "!no kind of identity is called \"hat\": there are imei"},
  };
  for (const auto& each : cases) {
    std::string made;
    const std::string why =
        refusal([&] { made = normal_value(station::identity_kind(each.kind), each.value); });
    if (*each.normal == '!') {
      EXPECT_THAT(why, HasSubstr(each.normal + 1)) << each.value;
    } else {
      EXPECT_EQ(each.normal, made + why) << each.value;
    }
  }
}

TEST(IdentityTest, IsCounted) {
  const struct {
    const char *kind, *first;
    size_t count;
    const char* values;
  } cases[] = {
      {"serial", "QV98", 2, "QV98 QV99"},
      {"serial", "QV98", 3, "!last for 2 numbers, not 3"},
      {"serial", "QV", 1, "!has no digit at its end"},
      {"imei", "490154203237518", 3, "490154203237518 490154203237526 490154203237534"},
      {"imei", "490154203237517", 1, "!the check digit of imei \"490154203237517\" is 8"},
      {"bt_address", "02:fc:0a:ff:ff:fe", 3, "02FC0AFFFFFE 02FC0AFFFFFF 02FC0B000000"},
  };
  for (const auto& each : cases) {
    std::string made;
    const std::string why = refusal([&] {
      made = joined(counted_values(station::identity_kind(each.kind), each.first, each.count));
    });
    const bool is_refused = *each.values == '!';
    EXPECT_EQ(is_refused ? "" : each.values, made) << why;
    EXPECT_THAT(why, HasSubstr(is_refused ? each.values + 1 : ""));
  }
}

TEST_F(LedgerTest, GivesAnIdentityToOneUnit) {
  EXPECT_EQ("", claimed("A", {{"imei", kImei}, {"bt_address", "02:fc:0a:00:00:01"}}));
  EXPECT_EQ("", claimed("A", {{"bt_address", "02FC0A000001"}, {"imei", "490154203237526"}}, "two"));
  EXPECT_EQ(
      "bt_address 02FC0A000001 of A at one;imei 490154203237526 of A at two;",
      claimed("B",
              {{"serial", "S1"}, {"imei", "490154203237526"}, {"bt_address", "02FC0A000001"}}));
  EXPECT_EQ("A: 02FC0A000001 490154203237518 490154203237526;", units()) << "all or none";
  EXPECT_EQ("", claimed("B", {{"serial", "S1"}, {"wlan_address", "02FC0A000001"}}));
  EXPECT_EQ("", claimed("C", {}));
  EXPECT_EQ("B: S1 02FC0A000001;C:;", units("B") + units("C") + units("D"));
  EXPECT_THAT(refusal([&] { claimed("D", {{"imei", ""}}); }), HasSubstr("is empty"));
  EXPECT_THAT(refusal([&] { claimed(" ", {}); }), HasSubstr("the key of a unit is empty"));
  EXPECT_THAT(refusal([&] { claimed(std::string(129, 'x'), {}); }), HasSubstr("at most 128 bytes"));
  EXPECT_EQ("", claimed(std::string(128, 'x'), {}));

  std::string found;
  for (const auto& each : ledger().find("02:FC:0a:00:00:01")) {
    found += each.unit + " " + each.identity.kind + ";";
    EXPECT_THAT(each.at, testing::MatchesRegex("20..-..-..T..:..:..[.]...Z"));
  }
  EXPECT_EQ("A bt_address;B wlan_address;", found);
  EXPECT_THAT(ledger().find("02FC0A000002"), IsEmpty());
}

TEST_F(LedgerTest, TellsUnitsPastAPage) {
  std::string expected;
  for (int i = 1000; i < 2005; ++i) {
    const std::string key = "U" + std::to_string(i);
    ASSERT_EQ("", claimed(key, {{"serial", key}}));
    expected += key + ": " + key + ";";
  }
  EXPECT_EQ(expected, units());
}

TEST_F(LedgerTest, DrawsEachNumberOnce) {
  EXPECT_EQ("", claimed("Old", {{"serial", "N3"}}));
  const auto added = ledger().add_numbers("p", "serial", {"N1", "N2", "N3", "N4", "N5"});
  EXPECT_EQ("5 0 1", std::to_string(added.added) + " " + std::to_string(added.known) + " " +
                         std::to_string(added.used));
  EXPECT_EQ(5, ledger().add_numbers("p", "serial", {"N1", "N2", "N3", "N4", "N5"}).known);

  EXPECT_EQ("N1", drawn("p", "A"));
  EXPECT_EQ("N1", drawn("p", "A")) << "whoever asks again gets the same";
  EXPECT_EQ("N2", drawn("p", "A", 1, "two")) << "but not at another station";
  EXPECT_EQ("N3", drawn("p", "Old", 1, "two")) << "the unit's own";
  EXPECT_EQ("N4", drawn("p", "")) << "for no unit yet";
  EXPECT_EQ("1 3 1 0", counts());
  EXPECT_THAT(refusal([&] { drawn("p", "B", 2); }), HasSubstr("1 of the 2 numbers"));
  EXPECT_THAT(refusal([&] { drawn("p", "B", 0); }), HasSubstr("not 0"));
  EXPECT_THAT(refusal([&] { drawn("p", "B", 1001); }), HasSubstr("not 1001"));
  EXPECT_THAT(refusal([&] { drawn("q", "B"); }), HasSubstr("no pool is called \"q\""));
  EXPECT_EQ("1 3 1 0", counts()) << "all or none";

  EXPECT_EQ("drawn serial N1 of A at one;", claimed("B", {{"serial", "N1"}}));
  EXPECT_EQ("drawn serial N4 of  at one;", claimed("B", {{"serial", "N4"}}, "two"));
  EXPECT_EQ("", claimed("A", {{"serial", "N1"}}) + claimed("B", {{"serial", "N4"}}));
  EXPECT_EQ("N1", drawn("p", "A")) << "and what it uses";
  EXPECT_EQ("N4", drawn("p", "B", 1, "three"));
  EXPECT_EQ("", claimed("C", {{"serial", "N5"}})) << "a phone that has one of nobody's";
  EXPECT_EQ("N1 used A;N2 drawn A;N3 used Old;N4 used B;N5 used C;", numbers("p"));

  EXPECT_THAT(refusal([&] { ledger().return_number("p", "N1"); }), HasSubstr("it stays used"));
  EXPECT_THAT(refusal([&] { ledger().return_number("p", "N9"); }), HasSubstr("has no number N9"));
  ledger().return_number("p", " N2");
  ledger().return_number("p", "N2");
  EXPECT_EQ("0 0 4 1", counts());
  EXPECT_EQ("p N2 returned", ledger().find_number("N2").at(0).first + " N2 " +
                                 ledger().find_number("N2").at(0).second.state);
  ledger().add_numbers("p", "serial", {"N6"});
  EXPECT_EQ("N6", drawn("p", "D")) << "returned ones come last";
  EXPECT_EQ("N2 N6", drawn("p", "D", 2));
}

TEST_F(LedgerTest, HasANumberInOnePool) {
  const std::vector<std::string> values = {"S1", "S\"2\\"};
  ledger().add_numbers("a", "serial", values);
  EXPECT_THAT(refusal([&] {
                ledger().add_numbers("b", "serial", {"S0", "S1"});
              }),
              HasSubstr("serial S1 is in the pool a already"));
  EXPECT_EQ("2 0 0 0", counts());
  EXPECT_THAT(refusal([&] { ledger().add_numbers("a", "csn", {"S0"}); }),
              HasSubstr("the numbers of a are serial"));
  EXPECT_THAT(refusal([&] {
                ledger().add_numbers("a", "serial", {"S0", ""});
              }),
              HasSubstr("is empty"));
  EXPECT_EQ("S1 S\"2\\", drawn("a", "U", 2));
  std::vector<std::string> many;
  for (int i = 0; i < 10'001; ++i) many.push_back("T" + std::to_string(i));
  EXPECT_EQ(10'001, ledger().add_numbers("a", "serial", many).added);
  EXPECT_EQ("10001 2 0 0", counts());
}

TEST_F(LedgerTest, KeepsResults) {
  const std::string run = ledger().begin_run("plan.yaml", "one");
  const LedgerResult result = {run, "A", 1, "RSSI", "pass", "-71.50", "-80", "", ""};
  LedgerResult odd = {run, "A", 2, "a\033[2J\xFFö", "fail", "\xED\xA0\x80", "", "9", "2026-01-02"};
  ledger().record({result, odd}, "one");
  ledger().record({result}, "one");
  odd.verdict = "pass";
  odd.unit = "B";
  EXPECT_THAT(refusal([&] {
                LedgerResult other = result;
                other.value = "-71.5";
                ledger().record({odd, other}, "one");
              }),
              HasSubstr("has another result of A at position 1 already"));
  EXPECT_EQ("A:;", units()) << "all or none";
  odd.run = "none";
  EXPECT_THAT(refusal([&] { ledger().record({odd}, "one"); }),
              HasSubstr("no run has the id \"none\""));

  const std::string other = ledger().begin_run("plan.yaml", "two");
  ledger().record({{other, "A", 1, "x", "pass", "", "", "", ""}}, "two");
  ledger().end_run(run, "fail");
  ledger().end_run(run, "fail");
  EXPECT_THAT(refusal([&] { ledger().end_run(run, "pass"); }), HasSubstr("has ended with fail"));
  EXPECT_THAT(refusal([&] { ledger().end_run("none", "pass"); }), HasSubstr("no run has the id"));

  const auto told = [&](const station::ResultFilter& filter) {
    std::string all;
    ledger().each_result(filter, [&](const station::LedgerRun& of, const LedgerResult& each) {
      all += of.plan + " " + of.station + " " + of.verdict + "|" + each.step + "|" + each.verdict +
             "|" + each.value + "|" + each.low + "|" + each.high + "\n";
    });
    return all;
  };
  const std::string first =
      "plan.yaml one fail|RSSI|pass|-71.50|-80|\n"
      "plan.yaml one fail|a\\x1b[2J\\xffö|fail|\\xed\\xa0\\x80||9\n";
  EXPECT_EQ(first, told({"", run}));
  EXPECT_EQ(first + "plan.yaml two |x|pass|||\n", told({"A", ""}));
  EXPECT_EQ("", told({"B", ""}));
  EXPECT_EQ("fail", ledger().runs(run).at(0).verdict);
  EXPECT_EQ("", ledger().runs(other).at(0).ended_at);
  EXPECT_EQ(2u, ledger().runs("").size());
}

TEST_F(LedgerTest, IsThereForTheNextAndOnlyWhereOneWasMade) {
  EXPECT_EQ("", claimed("A", {{"serial", "S1"}}));
  EXPECT_EQ("S1", open_ledger(place(), NoLedger::fail)->find("S1").at(0).identity.value);
  EXPECT_THAT(refusal([&] { open_ledger(file() + "x", NoLedger::fail); }),
              HasSubstr("there is no ledger in"));
  EXPECT_FALSE(fs::exists(file() + "x"));
  EXPECT_THAT(refusal([] { open_ledger("http://a:b@c", NoLedger::make); }),
              HasSubstr("not at http://"));
  EXPECT_THAT(refusal([] { open_ledger("", NoLedger::make); }), HasSubstr("is empty"));
}

TEST_F(LedgerTest, IsMadeByManyAtOnce) {
  for (int round = 0; round < 120; ++round) {
    const std::string place = file() + std::to_string(round);
    std::vector<std::future<std::string>> refusals(8);
    for (auto& each : refusals) {
      each = std::async(std::launch::async,
                        [&] { return refusal([&] { open_ledger(place, NoLedger::make); }); });
    }
    for (auto& each : refusals) EXPECT_EQ("", each.get());
  }
}

TEST_F(LedgerTest, LeavesAloneWhatIsNone) {
  const auto content = [](const fs::path& of) {
    std::ifstream in(of, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  fs::create_directories(fs::path(file()).parent_path());
  const auto refused = [&](const std::string& name, const char* why) {
    const std::string place = file() + name;
    const std::string before = content(place);
    EXPECT_THAT(refusal([&] { open_ledger(place, NoLedger::make); }), HasSubstr(why)) << name;
    EXPECT_EQ(before, content(place)) << name;
    for (const char* suffix : {"-wal", "-shm", "-journal", "-power"})
      EXPECT_FALSE(fs::exists(place + suffix)) << name;
  };
  const auto made = [&](const std::string& name, const char* sql) {
    vp::Database::not_of_a_phone(file() + name, true).execute(sql);
  };
  made("foreign", "CREATE TABLE unit(key TEXT)");
  refused("foreign", "is no ledger, but something else: left as it is.");
  made("newer",
       "PRAGMA application_id=1178818636; PRAGMA user_version=99; CREATE TABLE unit(key TEXT)");
  refused("newer", "was made by a newer fcx (ledger version 99");
  std::ofstream(file() + "text") << std::string(5000, 'x');
  refused("text", "is no ledger, or a damaged one");
  mkfifo((file() + "pipe").c_str(), 0600);
  EXPECT_THAT(refusal([&] { open_ledger(file() + "pipe", NoLedger::make); }),
              HasSubstr("no regular file"));
  EXPECT_THAT(refusal([&] { open_ledger(file() + "text/x.db", NoLedger::make); }),
              HasSubstr("the ledger "));
  std::ofstream(file() + "empty");
  EXPECT_THAT(refusal([&] { open_ledger(file() + "empty", NoLedger::fail); }),
              HasSubstr("there is no ledger"));
  EXPECT_EQ("", refusal([&] { open_ledger(file() + "empty", NoLedger::make); }));
}

TEST(LedgerPlaceTest, ShowsNoPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a:b@c", "/a:b@c"},
      {"postgresql://line@host:5432/db", "postgresql://line@host:5432/db"},
      {"postgresql://line:pw@host:5432/db", "postgresql://line:***@host:5432/db"},
      {"postgres://u:p:/?w@x@host/db?a=1&password=p2&b=2",
       "postgres://u:***@host/db?a=1&password=***&b=2"},
      {"postgresql:///db?password=secret", "postgresql:///db?password=***"},
      {"postgresql:///db?sslpassword=secret&host=/x", "postgresql:///db?sslpassword=***&host=/x"},
  };
  for (const auto& [place, shown] : cases) EXPECT_EQ(shown, station::shown_place(place));
}

}  // namespace
}  // namespace fcx_test
