// ClickHouse servers of Debian's package started for a test: each on
// 127.0.0.1 only, with its own config, ports and data under a scratch
// directory, stopped by its process id when the object goes (a failed
// test too). The package's own system service is neither needed nor
// touched.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "spawn_child.h"
#include "tallix/core/clickhouse_http.h"

extern char **environ;

// A port nothing listens on now, from the system.
inline int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

class Cclickhouse_server {
public:
    // A server of its own; a user "shipper" with password "s3cret" besides
    // the default user.
    Cclickhouse_server() : httpPort(freeLoopbackPort()), tcpPort(freeLoopbackPort()), m_interPort(freeLoopbackPort()) {}
    ~Cclickhouse_server() { stop(); }
    Cclickhouse_server(const Cclickhouse_server &) = delete;
    Cclickhouse_server &operator=(const Cclickhouse_server &) = delete;

    // remoteServers: the <remote_servers> element's inside.
    bool start(const std::string &remoteServers = std::string())
    {
        if (!m_written) {
            std::ofstream(m_dir.file("users.xml"))
                << "<?xml version=\"1.0\"?><yandex><profiles><default></default></profiles>"
                   "<users><default><password></password><networks><ip>127.0.0.1</ip><ip>::1</ip></networks>"
                   "<profile>default</profile><quota>default</quota></default>"
                   "<shipper><password>s3cret</password><networks><ip>127.0.0.1</ip><ip>::1</ip></networks>"
                   "<profile>default</profile><quota>default</quota></shipper></users>"
                   "<quotas><default></default></quotas></yandex>\n";
            const std::string d = m_dir.path();
            std::ofstream(m_dir.file("config.xml"))
                << "<?xml version=\"1.0\"?><yandex><logger><level>warning</level><log>" << d
                << "/server.log</log><errorlog>" << d << "/server.err.log</errorlog></logger>"
                << "<listen_host>127.0.0.1</listen_host><http_port>" << httpPort << "</http_port><tcp_port>"
                << tcpPort << "</tcp_port><interserver_http_port>" << m_interPort
                << "</interserver_http_port><interserver_http_host>127.0.0.1</interserver_http_host>"
                << "<path>" << d << "/data/</path><tmp_path>" << d << "/tmp/</tmp_path><user_files_path>" << d
                << "/user_files/</user_files_path><format_schema_path>" << d << "/schemas/</format_schema_path>"
                << "<users_config>" << d << "/users.xml</users_config><default_profile>default</default_profile>"
                << "<default_database>default</default_database><mark_cache_size>67108864</mark_cache_size>"
                << "<uncompressed_cache_size>67108864</uncompressed_cache_size><timezone>UTC</timezone>"
                << "<remote_servers>" << remoteServers << "</remote_servers></yandex>\n";
            m_written = true;
        }
        const std::string config = "--config-file=" + m_dir.file("config.xml");
        m_pid = SpawnChild({"/usr/sbin/clickhouse-server", config}, "/dev/null", m_dir.file("stdout"),
                           m_dir.file("stdout"), true);
        if (m_pid == 0)
            return false;
        // Up once it answers, within a bounded wait.
        for (int i = 0; i < 300; ++i) {
            if (query("SELECT 1") == "1\n")
                return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Killed at once, as a crash or a power cut would end it.
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    // The result as the server writes it; empty when it did not run.
    std::string query(const std::string &statement)
    {
        Cclickhouse_target target;
        target.host = "127.0.0.1";
        target.port = httpPort;
        Cclickhouse_request request;
        request.statement = statement;
        const Cclickhouse_answer answer = ClickhouseHttpClient(target)->run(request);
        lastError = answer.error;
        return answer.ok ? answer.body : std::string();
    }

    // One <shard> of a cluster's config.
    std::string shard() const
    {
        return "<shard><replica><host>127.0.0.1</host><port>" + std::to_string(tcpPort) + "</port></replica></shard>";
    }
    std::string url(const std::string &database, const std::string &user = std::string()) const
    {
        return "http://" + (user.empty() ? "" : user + "@") + "127.0.0.1:" + std::to_string(httpPort) + "/" + database;
    }
    const std::string &dir() const { return m_dir.path(); }

    const int httpPort;
    const int tcpPort;
    std::string lastError; // of the last query

private:
    ScratchDir m_dir;
    const int m_interPort;
    pid_t m_pid = 0;
    bool m_written = false;
};
