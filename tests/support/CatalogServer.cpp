#include "support/CatalogServer.h"

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::File serverScript()
{
    return juce::File(ORVEX_SOURCE_DIR).getChildFile("tools/server/server.py");
}

juce::String readLine(int fd, int timeoutMs)
{
    juce::String line;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 100000};

        if (::select(fd + 1, &set, nullptr, nullptr, &wait) <= 0)
            continue;

        char c = 0;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line << c;
    }

    return {};
}
} // namespace

CatalogServer::CatalogServer(int port_, const juce::StringArray& options_) : port(port_), options(options_)
{
    start();
}

CatalogServer::~CatalogServer()
{
    stop();
}

bool CatalogServer::start()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;

    juce::StringArray arguments{ORVEX_PYTHON, serverScript().getFullPathName(), "--port", juce::String(port)};
    arguments.addArray(options);

    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.toRawUTF8()));
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();

    if (child == 0)
    {
        // A test process that dies (a sanitizer's report, a crash) takes its
        // server along: one left running would hold the test's output open,
        // and ctest would wait for it until the test's time-out.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(fds[1], STDOUT_FILENO);
        // Nothing of the test process may stay open in the server: a pipe
        // held here would keep whoever reads the test's output waiting.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }

    ::close(fds[1]);

    if (child < 0)
    {
        ::close(fds[0]);
        return false;
    }

    pid = child;

    // The first start may generate the sample media first.
    const auto line = readLine(fds[0], 120000);
    ::close(fds[0]);

    if (!line.startsWith("PORT "))
    {
        stop();
        return false;
    }

    port = line.fromFirstOccurrenceOf("PORT ", false, false).getIntValue();
    return true;
}

void CatalogServer::stop()
{
    if (pid <= 0)
        return;

    ::kill(pid, SIGTERM);
    int status = 0;
    // A server that does not end on SIGTERM must not hold the test run:
    // give it ten seconds, then kill it and say so in the log.
    for (int i = 0; i < 200; ++i)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }
        ::usleep(50 * 1000);
    }
    std::fprintf(stderr, "catalog server %d ignored SIGTERM for 10 s; killed\n", (int)pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
}

bool CatalogServer::restart(bool samePort)
{
    stop();
    if (!samePort)
        port = 0;
    return start();
}

juce::String CatalogServer::getBaseAddress() const
{
    return "http://127.0.0.1:" + juce::String(port) + "/";
}

juce::var CatalogServer::get(const juce::String& path) const
{
    const juce::URL url(getBaseAddress() + path);
    return juce::JSON::parse(url.readEntireTextStream(false));
}

juce::var CatalogServer::post(const juce::String& path, const juce::String& json) const
{
    const auto url = juce::URL(getBaseAddress() + path).withPOSTData(json);
    return juce::JSON::parse(url.readEntireTextStream(true));
}

juce::Array<juce::var> CatalogServer::getRequests() const
{
    juce::Array<juce::var> requests;

    const auto answer = get("_control/requests");
    if (auto* list = answer["requests"].getArray())
        requests.addArray(*list);

    return requests;
}
