// What publishing one status reply costs the UI thread: the JSON text, and the
// JSON text put into the publisher's queue while no broker takes it (the queue
// full, so every call also pushes out the oldest message).

#include "mqtt/publisher.h"
#include "mqtt/statusjson.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

orv::StatusReading reading(int i) {
    orv::StatusReading r;
    r.elapsedMs = i * 1000;
    r.remainingMs = 3600000 - i * 1000;
    r.lengthMm = 10.1 * i;
    r.currentMm = 1.752;
    r.averageMm = 1.75;
    r.minimumMm = 1.701;
    r.maximumMm = 1.799;
    r.extruderRpm = 12.3;
    r.pullerMmS = 45.6;
    r.winderText = QStringLiteral("7.8");
    r.temperatureText = QStringLiteral("215.0/220.0");
    return r;
}

// A localhost port that nothing listens on.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

void BM_StatusJson(benchmark::State& state) {
    const orv::StatusReading r = reading(42);
    const QDateTime handled = QDateTime::currentDateTimeUtc();
    std::uint64_t seq = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orv::statusJson(r, handled, ++seq));
    }
}
BENCHMARK(BM_StatusJson);

void BM_PublishStatusBrokerDown(benchmark::State& state) {
    orv::MqttPublisher publisher(
        orv::MqttOptions{QStringLiteral("127.0.0.1"), closedPort(), QStringLiteral("bench")});
    const orv::StatusReading r = reading(42);
    const QDateTime handled = QDateTime::currentDateTimeUtc();
    for (std::size_t i = 0; i < orv::kStatusQueueLimit; ++i) {
        publisher.publishStatus(r, handled);
    }
    for (auto _ : state) {
        publisher.publishStatus(r, handled);
    }
}
BENCHMARK(BM_PublishStatusBrokerDown);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv); // the publisher's report timer
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
