/*
 * Tests the speech commands without a real speech client: first the rate arithmetic and language
 * cutting as plain functions, then Speech objects against a shell script named spd-say. The
 * fixture narrows PATH to a temporary directory holding `which` and, once a test installs it, the
 * script, which appends its arguments to a log that the tests parse back and compare. A cancel has
 * finished when the command returns, but speaking runs on in the background, so tests poll the log
 * for it. CapturedOutput and the /proc scan cover what the log cannot show: where output goes and
 * whether ended children are reaped.
 */
#include "environment_guard.h"
#include "main/commands/speech.h"
#include "temp_directory.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qovra::shell {
namespace {

using namespace std::string_literals;
using testing::EnvironmentGuard;
using testing::read_file;
using testing::TempDirectory;
using ArgumentList = std::vector<std::string>;

// ---- the arithmetic and the argument list

struct RateCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    std::string name;
    double rate;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class RateNumber : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateNumber, ScalesClampsAndRounds) {
    EXPECT_EQ(rate_number(rate_from_json_number(GetParam().rate)), GetParam().expected);
}

// The expected number is (rate - 1) * 100 with the rate first held between 0.1 and 2.0: 0.0 and
// -4.0 both count as 0.1 and give -90, while 2.5 counts as 2.0 and gives 100. 1.125 and 0.875 are
// exact in binary, so they are true ties at 12.5 and -12.5 and show rounding away from zero, to 13
// and -13.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateNumber,
    ::testing::Values(
        RateCase{"Normal", 1.0, 0}, RateCase{"Half", 0.5, -50}, RateCase{"OneAndHalf", 1.5, 50},
        RateCase{"Double", 2.0, 100}, RateCase{"AboveRange", 2.5, 100}, RateCase{"Integer", 3, 100},
        RateCase{"Zero", 0.0, -90}, RateCase{"Negative", -4.0, -90}, RateCase{"Minimum", 0.1, -90},
        RateCase{"JustAboveMinimum", 0.11, -89}, RateCase{"HalfAwayFromZeroUp", 1.125, 13},
        RateCase{"HalfAwayFromZeroDown", 0.875, -13},
        // In 32-bit floats (1.015 - 1) * 100 lies just below 1.5.
        RateCase{"FloatArithmetic", 1.015, 1}, RateCase{"BeyondFloatRange", 1e300, 100},
        RateCase{"BeyondFloatRangeNegative", -1e300, -90}),
    [](const auto& info) { return info.param.name; });

// NaN goes straight to rate_number, without the JSON conversion. It compares false with both
// bounds, so clamping alone would not settle it. The suite name does not clash with the
// parameterized one, which registers as Cases/RateNumber.
TEST(RateNumber, NotANumberGivesZero) {
    EXPECT_EQ(rate_number(std::nanf("")), 0);
}

struct LanguageCase {
    std::string name;
    std::string lang;
    std::string part;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class LanguagePart : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguagePart, CutsAtFirstSeparator) {
    EXPECT_EQ(language_part(GetParam().lang), GetParam().part);
}

// Only '-' and '_' separate, and the earlier of the two wins. A tag that starts with a separator
// yields an empty part, just as an empty tag does.
INSTANTIATE_TEST_SUITE_P(Cases, LanguagePart,
                         ::testing::Values(LanguageCase{"Hyphen", "fa-IR", "fa"},
                                           LanguageCase{"Underscore", "zh_TW", "zh"},
                                           LanguageCase{"Bare", "de", "de"},
                                           LanguageCase{"Empty", "", ""},
                                           LanguageCase{"LeadingSeparator", "-IR", ""},
                                           LanguageCase{"FirstOfBoth", "sr_Latn-RS", "sr"},
                                           LanguageCase{"OtherPunctuationKept", "en.US", "en.US"}),
                         [](const auto& info) { return info.param.name; });

// ---- the commands, against a recording stand-in for the speech client on PATH

// Each run of the stand-in appends its argument count and its arguments, each ended by a NUL.
std::vector<ArgumentList> parse_log(const std::string& log) {
    std::vector<ArgumentList> records;
    std::size_t at = 0;
    // Returns the text up to the next NUL and steps past it, or nothing, without moving, when no
    // NUL is left. For "1\0-C\0" it gives "1" and moves to 2, then "-C" and moves to 5, the end of
    // the log.
    auto next = [&]() -> std::optional<std::string> {
        const std::size_t end = log.find('\0', at);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        std::string field = log.substr(at, end - at);
        at = end + 1;
        return field;
    };
    while (at < log.size()) {
        const auto count = next();
        // A count whose NUL has not arrived belongs to an unfinished record; the complete ones
        // before it are still returned.
        if (!count) {
            break;
        }
        ArgumentList record;
        // The leading count, not the content, decides where a record ends, so empty arguments such
        // as the one after "-l" survive as empty strings.
        for (int i = std::stoi(*count); i > 0; --i) {
            const auto argument = next();
            if (!argument) {
                return records; // a record still being written
            }
            record.push_back(*argument);
        }
        records.push_back(std::move(record));
    }
    return records;
}

class SpeechCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a
        // half-prepared PATH.
        ASSERT_TRUE(dir_.ok());
        bin_ = dir_.path() / "bin";
        std::filesystem::create_directory(bin_);
        log_ = dir_.path() / "spd-say.log";
        // The real `which` is the one being relied on; it is all that PATH offers besides the
        // stand-in, so an installed speech client cannot interfere.
        std::filesystem::create_symlink(std::filesystem::canonical("/usr/bin/which"),
                                        bin_ / "which");
        // From here on scripts can use only shell built-ins or absolute paths, which is why a
        // later test calls /bin/sleep by its full path.
        env_.set("PATH", bin_.string());
    }

    // `after` runs once the arguments are recorded, in the stand-in's shell.
    void install_stand_in(const std::string& after = "") const {
        // Writes the first argument to both output streams, then appends the record, then runs
        // `after`. A call with -C logs "1\0-C\0". The doubled backslashes leave \000 for the
        // shell's printf to turn into a NUL. The record is written piece by piece, so a reader may
        // catch it half done, which parse_log allows for.
        const std::string script = "#!/bin/sh\n"
                                   "printf 'out:%s\\n' \"$1\"\n"
                                   "printf 'err:%s\\n' \"$1\" >&2\n"
                                   "{ printf '%d\\000' \"$#\"; for a in \"$@\"; do printf "
                                   "'%s\\000' \"$a\"; done; } >> '" +
                                   log_.string() + "'\n" + after;
        const auto path = dir_.write("bin/spd-say", script);
        // Without the execute permission `which` would pass over the script and it could not be
        // started.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    void remove_stand_in() const { std::filesystem::remove(bin_ / "spd-say"); }

    // Tests that expect no run rely on a log that was not created reading as empty.
    std::vector<ArgumentList> records() const { return parse_log(read_file(log_)); }

    // The speaking process is not waited for; give it time to record itself.
    std::vector<ArgumentList> records_when(std::size_t count) const {
        // On a timeout the shorter list is returned rather than an error, so the caller's
        // comparison fails and shows what did arrive. Records beyond `count` are not waited for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto seen = records();
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seen = records();
        }
        return seen;
    }

    TempDirectory dir_;
    EnvironmentGuard env_;
    std::filesystem::path bin_;
    std::filesystem::path log_;
};

struct SpeakCase {
    std::string name;
    std::string text;
    // Absent leaves out "-l" altogether, while an empty string still passes "-l" with an empty
    // argument.
    std::optional<std::string> lang;
    // Absent gives the same "0" as a rate of 1.0.
    std::optional<double> rate;
    ArgumentList spoken; // after "spd-say"
};

void PrintTo(const SpeakCase& c, std::ostream* os) {
    *os << c.name;
}

// SpeechCommands already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SpeakArguments : public SpeechCommands, public ::testing::WithParamInterface<SpeakCase> {};

TEST_P(SpeakArguments, CancelsThenSpeaks) {
    const SpeakCase& c = GetParam();
    install_stand_in();
    Speech speech;
    // The view points into the test parameter, which outlives the call.
    const std::optional<std::string_view> lang =
        c.lang ? std::optional<std::string_view>(*c.lang) : std::nullopt;
    const auto result = speech.tts_speak(c.text, lang, c.rate);
    ASSERT_TRUE(result.has_value()) << result.error();
    // The order is firm because the cancel has ended before the speaker is started.
    const std::vector<ArgumentList> expected = {{"-C"}, c.spoken};
    EXPECT_EQ(records_when(2), expected);
}

const std::string fa_letter = "\u0633"; // two bytes in UTF-8

// std::string's fill constructor repeats a single char, which is not enough for letters of several
// bytes.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The text is cut at 400 characters, not bytes: 400 two-byte letters pass whole at 800 bytes. In
// the last case 399 letters and two four-byte ones make 401 characters, of which 400, or 403
// bytes, are kept. The "--" before the text keeps "-e" or "--pipe-mode" from being read as
// options.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakArguments,
    ::testing::Values(
        SpeakCase{"Defaults", "salam", std::nullopt, std::nullopt, {"-r", "0", "--", "salam"}},
        SpeakCase{
            "LanguageAndRate", "salam", "fa-IR", 1.5, {"-r", "50", "-l", "fa", "--", "salam"}},
        SpeakCase{
            "SlowUnderscoreTag", "ni hao", "zh_TW", 0.5, {"-r", "-50", "-l", "zh", "--", "ni hao"}},
        SpeakCase{"EmptyLanguageStillPassed", "x", "", 0.0, {"-r", "-90", "-l", "", "--", "x"}},
        SpeakCase{"BlanksAtEndsKept",
                  "  hello \n",
                  "de",
                  2.5,
                  {"-r", "100", "-l", "de", "--", "  hello \n"}},
        SpeakCase{"DashTextIsNotAnOption", "-e", std::nullopt, 1.125, {"-r", "13", "--", "-e"}},
        SpeakCase{"LongOptionLookalike",
                  "--pipe-mode",
                  std::nullopt,
                  0.875,
                  {"-r", "-13", "--", "--pipe-mode"}},
        SpeakCase{"FourHundredTwoByteLettersWhole",
                  repeat(fa_letter, 400),
                  "fa",
                  1.015,
                  {"-r", "1", "-l", "fa", "--", repeat(fa_letter, 400)}},
        SpeakCase{"FourHundredOneTwoByteLettersCut",
                  repeat(fa_letter, 401),
                  "fa",
                  1.0,
                  {"-r", "0", "-l", "fa", "--", repeat(fa_letter, 400)}},
        SpeakCase{"FourHundredOneAsciiCut",
                  repeat("a", 399) + "bc",
                  std::nullopt,
                  std::nullopt,
                  {"-r", "0", "--", repeat("a", 399) + "b"}},
        SpeakCase{"CutNeverSplitsFourByteLetter",
                  repeat("a", 399) + "\U0001f600\U0001f600",
                  std::nullopt,
                  std::nullopt,
                  {"-r", "0", "--", repeat("a", 399) + "\U0001f600"}}),
    [](const auto& info) { return info.param.name; });

class BlankText : public SpeechCommands, public ::testing::WithParamInterface<std::string> {};

// Blank text counts as success, and the empty log shows that not even the cancel was run.
TEST_P(BlankText, RunsNothing) {
    install_stand_in();
    Speech speech;
    const auto result = speech.tts_speak(GetParam(), "fa", 1.0);
    EXPECT_TRUE(result.has_value());
    // Give a wrongly started speaker the chance to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(records().empty());
}

// Names are picked by position, so this list must keep the order and length of the values below.
// The texts themselves hold characters that a test name may not contain.
std::string blank_text_name(const ::testing::TestParamInfo<std::string>& info) {
    static const char* const names[] = {"Empty", "Space", "LineBreaks", "UnicodeBlanks",
                                        "BlankBeforeTheCut"};
    return names[info.index];
}

// The last text has 401 characters and loses its "x" to the cut, so blankness is judged on what
// would be spoken, not on the whole text.
INSTANTIATE_TEST_SUITE_P(Cases, BlankText,
                         ::testing::Values(""s, " "s, "\n\t \r\n"s, "\u3000\u00a0\u2028"s,
                                           // blank within the first 400 characters
                                           std::string(400, ' ') + "x"),
                         blank_text_name);

TEST_F(SpeechCommands, WithoutBackend) {
    Speech speech;
    EXPECT_FALSE(speech.tts_available());
    EXPECT_EQ(speech.tts_speak("salam", "fa", 1.0), std::unexpected(std::string(no_tts_backend)));
    // Tested before the text is looked at.
    EXPECT_EQ(speech.tts_speak("", std::nullopt, std::nullopt),
              std::unexpected(std::string(no_tts_backend)));
    speech.tts_stop();
    EXPECT_FALSE(speech.find_tts_backend().has_value());
}

// The lookup depends on `which` itself: with it gone, even an installed script counts as missing,
// and stop runs no cancel.
TEST_F(SpeechCommands, WithoutWhichNothingIsAvailable) {
    install_stand_in();
    std::filesystem::remove(bin_ / "which");
    Speech speech;
    EXPECT_FALSE(speech.tts_available());
    EXPECT_EQ(speech.tts_speak("salam", std::nullopt, std::nullopt),
              std::unexpected(std::string(no_tts_backend)));
    speech.tts_stop();
    EXPECT_TRUE(records().empty());
}

TEST_F(SpeechCommands, StopCancelsWhenBackendPresent) {
    install_stand_in();
    Speech speech;
    EXPECT_EQ(speech.find_tts_backend(), std::optional<std::string>("spd-say"));
    speech.tts_stop();
    // The log is read without polling, which works only because tts_stop returns after its cancel
    // has ended.
    EXPECT_EQ(records(), (std::vector<ArgumentList>{{"-C"}}));
}

// tts_available keeps its first answer for the life of the object, while speak and stop look the
// backend up again at each call.
TEST_F(SpeechCommands, InstalledWhileRunningChangesSpeakAndStopButNotAvailability) {
    Speech speech;
    EXPECT_FALSE(speech.tts_available());
    install_stand_in();
    EXPECT_FALSE(speech.tts_available());
    ASSERT_TRUE(speech.tts_speak("one", std::nullopt, std::nullopt).has_value());
    // Waiting for the speaker's record matters here: otherwise the next cancel could be logged
    // before it and upset the expected order.
    ASSERT_EQ(records_when(2).size(), 2u);
    speech.tts_stop();
    EXPECT_EQ(records(), (std::vector<ArgumentList>{{"-C"}, {"-r", "0", "--", "one"}, {"-C"}}));
}

TEST_F(SpeechCommands, RemovedWhileRunningKeepsFirstAvailabilityAnswer) {
    install_stand_in();
    Speech speech;
    EXPECT_TRUE(speech.tts_available());
    remove_stand_in();
    EXPECT_TRUE(speech.tts_available());
    EXPECT_EQ(speech.tts_speak("one", std::nullopt, std::nullopt),
              std::unexpected(std::string(no_tts_backend)));
}

TEST_F(SpeechCommands, SpeakerThatCannotStartReportsSystemError) {
    // Found by `which`, but its interpreter does not exist, so neither the cancel nor the
    // speaker can be started.
    const auto path = dir_.write("bin/spd-say", "#!/nonexistent/interpreter\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    Speech speech;
    // Starting a script whose interpreter is missing fails with ENOENT although the script exists,
    // so the error is the system's text and not no_tts_backend.
    EXPECT_EQ(speech.tts_speak("salam", std::nullopt, std::nullopt),
              std::unexpected(std::string(std::strerror(ENOENT))));
    speech.tts_stop(); // its failing cancel is ignored
}

TEST_F(SpeechCommands, TextWithNulIsRefusedRatherThanCut) {
    install_stand_in();
    Speech speech;
    // The s suffix keeps the bytes after the NUL; a plain literal would end at "before". Program
    // arguments end at their first NUL, so this text cannot be passed whole.
    EXPECT_EQ(speech.tts_speak("before\0after"s, std::nullopt, std::nullopt),
              std::unexpected(std::string(std::strerror(EINVAL))));
    // The refusal comes after the cancel, so earlier speech is stopped even though nothing new is
    // spoken.
    EXPECT_EQ(records(), (std::vector<ArgumentList>{{"-C"}}));
}

// Sends this process's standard output and error into files while it lives.
class CapturedOutput {
public:
    // Works on the descriptors rather than on C++ streams, because child processes inherit
    // descriptors 1 and 2 and their output has to be caught too.
    explicit CapturedOutput(const TempDirectory& dir)
        : out_path_(dir.path() / "stdout.txt"), err_path_(dir.path() / "stderr.txt") {
        // Text still buffered must leave before the switch, or it would end up in the capture
        // files.
        std::fflush(nullptr);
        saved_out_ = ::dup(STDOUT_FILENO);
        saved_err_ = ::dup(STDERR_FILENO);
        // Truncating lets several captures in turn use the same directory, each starting empty.
        const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(out);
        ::close(err);
    }
    // A copy would restore and close the same saved descriptors a second time.
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput() { restore(); }

    // May be called early to read the files in full; the -1 set at the end turns the destructor's
    // later call into a no-op.
    void restore() {
        if (saved_out_ < 0) {
            return;
        }
        // Buffered output belongs to the capture, so it is flushed while the descriptors still
        // point at the files.
        std::fflush(nullptr);
        ::dup2(saved_out_, STDOUT_FILENO);
        ::dup2(saved_err_, STDERR_FILENO);
        ::close(saved_out_);
        ::close(saved_err_);
        saved_out_ = saved_err_ = -1;
    }
    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }

private:
    std::filesystem::path out_path_;
    std::filesystem::path err_path_;
    int saved_out_ = -1;
    int saved_err_ = -1;
};

TEST_F(SpeechCommands, OnlyTheCancelSharesTheProgramsOutput) {
    install_stand_in();
    Speech speech;
    CapturedOutput captured(dir_);
    const auto result = speech.tts_speak("salam", std::nullopt, std::nullopt);
    const auto seen = records_when(2);
    // The speaker writes before it records itself, so its output would be here by now.
    captured.restore();
    // Checked only after the restore, so that a failure message reaches the real output.
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(seen.size(), 2u);
    // `which` prints the path it found and the speaker its text: both go to the null device.
    EXPECT_EQ(captured.out(), "out:-C\n");
    EXPECT_EQ(captured.err(), "err:-C\n");
}

const std::string backend_missing_line =
    "qovra-quran: spd-say not found on PATH: the page's speech commands will not speak\n";

TEST_F(SpeechCommands, MissingBackendIsToldOnceWhicheverCommandMeetsItFirst) {
    using Command = void (*)(Speech&);
    // The lambdas capture nothing and so convert to plain function pointers.
    const std::pair<const char*, Command> firsts[] = {
        {"available",
         [](Speech& s) {
             (void)s.tts_available();
         }},
        {"speak",
         [](Speech& s) {
             (void)s.tts_speak("salam", "fa", 1.0);
         }},
        {"stop",
         [](Speech& s) {
             s.tts_stop();
         }},
    };
    for (const auto& [name, first] : firsts) {
        SCOPED_TRACE(name);
        // A fresh object for each command: the notice is given once per Speech, so each round
        // expects it again, and exactly once over its five calls.
        Speech speech;
        CapturedOutput captured(dir_);
        first(speech);
        EXPECT_FALSE(speech.tts_available());
        EXPECT_EQ(speech.tts_speak("salam", std::nullopt, std::nullopt),
                  std::unexpected(std::string(no_tts_backend)));
        speech.tts_stop();
        speech.tts_stop();
        captured.restore();
        EXPECT_EQ(captured.err(), backend_missing_line);
        EXPECT_EQ(captured.out(), "");
    }
}

TEST_F(SpeechCommands, BackendRemovedWhileRunningIsToldAtItsFirstMiss) {
    install_stand_in();
    Speech speech;
    CapturedOutput captured(dir_);
    EXPECT_TRUE(speech.tts_available());
    speech.tts_stop();
    remove_stand_in();
    EXPECT_TRUE(speech.tts_available()) << "the first answer stays, and tells nothing";
    // Read before the next miss, to show that the cached answer printed nothing; only the cancel's
    // line is there so far.
    const std::string before = captured.err();
    EXPECT_EQ(speech.tts_speak("salam", std::nullopt, std::nullopt),
              std::unexpected(std::string(no_tts_backend)));
    speech.tts_stop();
    captured.restore();
    EXPECT_EQ(before, "err:-C\n");
    EXPECT_EQ(captured.err(), "err:-C\n" + backend_missing_line);
}

// Children of this process that have ended but were not reaped.
int zombie_children() {
    int zombies = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only directories with all-digit names in /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = read_file(entry.path() / "stat");
        // The process name may itself contain spaces or parentheses, so the last ')' is the one
        // that ends it.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size()) {
            continue;
        }
        // After "pid (name) ": the state, then the parent's pid.
        const char state = stat[close + 2];
        // In "42 (sh) Z 7 1" the ')' is at 6, the state at 8 and the parent's pid starts at 10,
        // ending before the next space. The size check above keeps both positions within the text.
        const std::size_t parent_start = close + 4;
        const std::string parent =
            stat.substr(parent_start, stat.find(' ', parent_start) - parent_start);
        if (state == 'Z' && parent == self) {
            ++zombies;
        }
    }
    return zombies;
}

TEST_F(SpeechCommands, SpeakerIsNotWaitedForButIsReaped) {
    const auto done = dir_.path() / "done";
    // The cancel returns at once, while the speaker sleeps two seconds and then creates the file.
    // Had speak waited, the file would exist when it returned.
    install_stand_in("[ \"$1\" = -C ] || { /bin/sleep 2; : > '" + done.string() + "'; }\n");
    Speech speech;
    ASSERT_TRUE(speech.tts_speak("salam", std::nullopt, std::nullopt).has_value());
    EXPECT_FALSE(std::filesystem::exists(done)) << "the command waited for the speaker";
    // One deadline covers both loops below: waiting for the file and waiting for the reaping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(done));
    // The script creates the file just before it exits, so it may be a zombie for a moment; only
    // one that stays is a failure.
    int zombies = zombie_children();
    while (zombies > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zombies = zombie_children();
    }
    EXPECT_EQ(zombies, 0);
}

// The cached availability and the once-only notice live in the object, so callers share them only
// if they get the same instance.
TEST(ProcessSpeech, IsOneInstance) {
    EXPECT_EQ(&process_speech(), &process_speech());
}

} // namespace
} // namespace qovra::shell
