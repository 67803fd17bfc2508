#pragma once
// A session with a remote client's interpreter and state, no socket: a
// message in, its response line out, the errors it queued.

#include "app/remote/scpi_interpreter.h"

#include "session_fixture.h"

#include <string>
#include <vector>

namespace zn::app::testing {

class ScpiTest : public SessionTest {
protected:
    // The response the message sends (without its newline), "" for none.
    std::string ask(const std::string& message) {
        std::string out;
        EXPECT_TRUE(in.run(c, message, out)) << message << " waits";
        if (!out.empty()) {
            EXPECT_EQ(out.back(), '\n') << message;
            out.pop_back();
        }
        EXPECT_EQ(out.find('\n'), std::string::npos) << message << " sent more than one line";
        return out;
    }
    // Every error queued, oldest first, as numbers.
    std::vector<int> errors() {
        std::vector<int> out;
        for (std::string e = c.errors.pop(); !e.starts_with("0,"); e = c.errors.pop()) out.push_back(std::stoi(e));
        return out;
    }
    ScpiInterpreter in{s};
    ClientState c;
};

}  // namespace zn::app::testing
