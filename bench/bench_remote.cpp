// The remote-control server: one command parsed and dispatched; a 3072-point
// waveform and the whole 8-channel record as float64 blocks, on the server's
// side; and *IDN? round trips over loopback with one client.
#include "app/remote/remote_server.h"
#include "app/remote/scpi_interpreter.h"
#include "app/session.h"
#include "backend/sample_cache.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>

namespace {

using namespace zn;

// Eight channels over the full 3072-point axis, every point measured.
void open_session() {
    LogCapture quiet;
    app::Session& s = app::session();
    s.api = std::make_unique<backend::API>();
    backend::initialize(*s.api, 8);
    s.api->_create_cache();
    s.api->cache.set(backend::cell::ALIVE, 1);
    for (int c = 0; c < 8; ++c) s.channels.add(c);
    s.sync.send_all();
    std::vector<double> ts(backend::H_RESOLUTION);
    for (std::size_t t = 0; t < ts.size(); ++t) ts[t] = 12 + 0.004 * static_cast<double>(t);
    s.api->set_ts(ts);
    for (int c = 0; c < 8; ++c)
        for (int t = 0; t < backend::H_RESOLUTION; ++t) {
            s.api->cache.stat(c, t, backend::stat::TRACE) = 0.3 * std::sin(t * 0.01 + c);
            s.api->cache.stat(c, t, backend::stat::N) = 41;
        }
    s.measurements.add(0, "DC Mean");
}

void BM_parse_and_dispatch(benchmark::State& state) {
    static const char* const MESSAGES[] = {"CHAN1:SCAL 100 mV", ":CHANnel2:OFFSet?", "MEAS:VAL? 1", "*IDN?"};
    // The argument indexes MESSAGES, so the DenseRange below has to grow with the array.
    const char* message = MESSAGES[state.range(0)];
    app::ScpiInterpreter in(app::session());
    app::ClientState client;
    std::string out;
    for (auto _ : state) {
        out.clear();
        in.run(client, message, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(message);
}
BENCHMARK(BM_parse_and_dispatch)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The server's side of :WAVeform:DATA?: reading the trace and forming the block.
void BM_waveform_data(benchmark::State& state) {
    const bool whole_record = state.range(0) == 8;
    const bool binary = state.range(1) == 1;
    app::ScpiInterpreter in(app::session());
    app::ClientState client;
    std::string out;
    // The format is chosen once, untimed, and holds for the later messages because they go through
    // the same interpreter and client.
    in.run(client, binary ? "WAV:FORM REAL" : "WAV:FORM ASC", out);
    // After a semicolon SCPI keeps the current header path, so DATA? and the later SOUR need no
    // WAV: prefix. For 8 channels the message becomes eight select-and-read pairs handled in one
    // run.
    std::string message = "WAV:SOUR CHAN1;DATA?";
    if (whole_record)
        for (int c = 2; c <= 8; ++c) message += ";SOUR CHAN" + std::to_string(c) + ";DATA?";
    for (auto _ : state) {
        out.clear();
        in.run(client, message, out);
        benchmark::DoNotOptimize(out);
    }
    // Takes the size of the last reply for all passes, which holds because the message and the
    // traces stay the same.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_waveform_data)
    ->ArgsProduct({{1, 8}, {1, 0}})
    ->ArgNames({"channels", "real"})
    ->Unit(benchmark::kMillisecond);

// *IDN? answered by a server on its own thread's event loop, asked by a
// blocking socket: what one script sees per second.
void BM_idn_round_trip(benchmark::State& state) {
    LogCapture quiet;  // the server's connection lines
    QThread thread;
    thread.start();
    // Zero until the server thread has tried to listen, then the bound port, or -1 on failure. It
    // is stored after server is assigned, so the pointer can be read here once the wait below
    // ends.
    std::atomic<int> port = 0;
    app::RemoteServer* server = nullptr;
    QObject context;
    context.moveToThread(&thread);
    // The context lives on the other thread, so this call only queues the lambda and returns. The
    // server is thus created on the thread whose event loop serves it, and waiting for port keeps
    // the captured locals alive until the lambda has used them.
    QMetaObject::invokeMethod(&context, [&] {
        server = new app::RemoteServer(app::session());
        std::string error;
        port = server->listen("127.0.0.1", 0, error) ? server->port() : -1;
    });
    while (port == 0) QThread::msleep(1);
    if (port < 0) {
        state.SkipWithError("the server cannot listen");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port.load()));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Turns off Nagle's algorithm, which can hold back small writes and distort the round-trip
    // time.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    char buffer[256];
    for (auto _ : state) {
        ::send(fd, "*IDN?\n", 6, 0);
        // TCP may deliver the reply in pieces, so reading goes on until the last byte is a
        // newline. Testing got == 0 first avoids reading buffer[-1], and the reply with its
        // newline must fit in the 256 bytes.
        for (ssize_t got = 0; got == 0 || buffer[got - 1] != '\n';) {
            const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - static_cast<std::size_t>(got), 0);
            if (n <= 0) {
                state.SkipWithError("the server closed the connection");
                break;
            }
            got += n;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
    // Deletes the server on the thread that made it and waits until that is done. It has to come
    // before quit, as a stopped event loop would not run the lambda and this call would block for
    // good.
    QMetaObject::invokeMethod(
        &context, [&] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
// Wall time, since this thread mostly sleeps in recv while the server works on another.
BENCHMARK(BM_idn_round_trip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Qt is shown only the program name, leaving the command line to the benchmark library.
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    app::Session session;  // the one of this process, as `zentrel serve` has it
    open_session();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    LogCapture quiet;
    session.reset();
    return 0;
}
