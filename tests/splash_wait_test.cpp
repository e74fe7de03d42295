// The title picture's wait: counted changes of the clock's seconds, ended early by a key.
#include "run/splash_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// One pass of the wait as the fake devices see it: the time the clock shows, and the key codes
// that arrive in the keyboard buffer at that moment.
struct Moment {
    ClockTime time;
    std::vector<uint8_t> arriving;
};

// The fake devices play a script of moments, one per clock reading; the first is the reading
// the wait starts from. A wait that reads past the script's end sees the last time forever and
// a key 0xEE, so that it stops and the pass count shows the fault.
struct Script {
    std::vector<Moment> moments;
    size_t readings = 0;
    std::deque<uint8_t> buffer;
    std::vector<uint8_t> keysRead;
};
Script script;

ClockTime FakeClock() {
    size_t i = script.readings++;
    if (i >= script.moments.size()) {
        script.buffer.push_back(0xEE);
        return script.moments.back().time;
    }
    for (uint8_t key : script.moments[i].arriving) script.buffer.push_back(key);
    return script.moments[i].time;
}

bool FakeKeyWaiting() { return !script.buffer.empty(); }

uint8_t FakeReadKey() {
    uint8_t key = script.buffer.front();
    script.buffer.pop_front();
    script.keysRead.push_back(key);
    return key;
}

const KeyboardAndClock kFakes = {FakeClock, FakeKeyWaiting, FakeReadKey};

ClockTime At(int h, int m, int s, int hundredths = 0) {
    return {uint8_t(h), uint8_t(m), uint8_t(s), uint8_t(hundredths)};
}

// Half-second steps from a start time, counting through minutes, hours and midnight.
std::vector<Moment> HalfSeconds(ClockTime start, int count) {
    std::vector<Moment> moments;
    int t = ((start.hours * 60 + start.minutes) * 60 + start.seconds) * 100 + start.hundredths;
    for (int i = 0; i < count; i++, t += 50) {
        int day = t % (24 * 3600 * 100);
        moments.push_back({At(day / 360000, day / 6000 % 60, day / 100 % 60, day % 100), {}});
    }
    return moments;
}

std::vector<Moment> WithKeys(std::vector<Moment> moments, size_t at, std::vector<uint8_t> keys) {
    moments[at].arriving = keys;
    return moments;
}

struct WaitCase {
    std::string name;
    uint16_t count;
    std::vector<Moment> moments;
    size_t readings; // clock readings until the wait returned, the first included
    std::vector<uint8_t> keysRead;
};

} // namespace

TEST(SplashWait, CountsChangesOfTheSecondsOrEndsAtAKey) {
    const ClockTime start = At(10, 0, 0, 30);
    const std::vector<WaitCase> cases = {
        // Changes come at 10:00:01.30, :02.30, ... :05.30: readings 0, 2, 4, 6, 8, 10.
        {"five_changes_no_key", 5, HalfSeconds(start, 11), 11, {}},
        {"hundredths_alone_do_not_count",
         1,
         {{At(9, 0, 0, 0), {}}, {At(9, 0, 0, 50), {}}, {At(9, 0, 0, 99), {}}, {At(9, 0, 1, 0), {}}},
         4,
         {}},
        {"change_across_a_minute_and_an_hour", 5, HalfSeconds(At(10, 59, 57, 30), 11), 11, {}},
        {"change_across_midnight", 5, HalfSeconds(At(23, 59, 57, 30), 11), 11, {}},
        {"same_second_twice_is_one_change",
         2,
         {{At(8, 0, 0), {}}, {At(8, 0, 1), {}}, {At(8, 0, 1), {}}, {At(8, 0, 2), {}}},
         4,
         {}},
        {"ordinary_key_ends_in_its_pass", 5, WithKeys(HalfSeconds(start, 11), 3, {'a'}), 4, {'a'}},
        {"extended_key_ends_one_pass_later",
         5,
         WithKeys(HalfSeconds(start, 11), 3, {0, 0x48}),
         5,
         {0, 0x48}},
        {"break_key_code_3_ends", 5, WithKeys(HalfSeconds(start, 11), 2, {3}), 3, {3}},
        {"key_typed_ahead_ends_the_first_pass",
         5,
         WithKeys(HalfSeconds(start, 11), 0, {'x'}),
         2,
         {'x'}},
        {"only_one_key_is_taken", 5, WithKeys(HalfSeconds(start, 11), 1, {'x', 'y'}), 2, {'x'}},
        {"count_zero_makes_one_pass", 0, HalfSeconds(start, 3), 2, {}},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script();
        script.moments = c.moments;
        WaitSecondsOrKey(c.count, kFakes);
        EXPECT_EQ(script.readings, c.readings);
        EXPECT_EQ(script.keysRead, c.keysRead);
    }
}
