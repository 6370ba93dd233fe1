/*
 * Gets a command ready to talk to a ClickHouse server. ReportServerTarget comes first and fills in
 * the address and the login from the URL, the password file and the environment;
 * ReportServerClient then makes the client from that target.
 */
#include "report_server.h"

#include <cstdio>
#include <cstdlib>

#ifdef TALLIX_HAVE_CURL
#include "tallix/core/clickhouse_http.h"
#endif

namespace {

// A password file's first line, without its end.
bool readPasswordFile(const std::string &path, std::string &password, std::string &why)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = "--password-file " + path + ": cannot be read";
        return false;
    }
    password.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        password.push_back(static_cast<char>(c));
    std::fclose(file);
    // One carriage return goes too, so a file with CRLF line ends gives the same password as one
    // with LF. An empty file gives an empty password and still counts as read.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

} // namespace

bool ReportServerTarget(const std::string &option, const std::string &url, const std::string &passwordFile,
                        Cclickhouse_target &target, std::string &why)
{
    if (!ClickhouseParseUrl(url, target, why)) {
        why = option + ": " + why;
        return false;
    }
    if (target.user.empty() && std::getenv("TALLIX_CLICKHOUSE_USER"))
        target.user = std::getenv("TALLIX_CLICKHOUSE_USER");
    // A password file shuts out the environment variable even when it cannot be read: the call
    // then fails rather than going on with another password.
    if (!passwordFile.empty())
        return readPasswordFile(passwordFile, target.password, why);
    if (std::getenv("TALLIX_CLICKHOUSE_PASSWORD"))
        target.password = std::getenv("TALLIX_CLICKHOUSE_PASSWORD");
    return true;
}

std::unique_ptr<Cclickhouse_client> ReportServerClient(const Cclickhouse_target &target,
                                                       std::function<bool()> abandon, std::string &why)
{
#ifdef TALLIX_HAVE_CURL
    why.clear();
    return ClickhouseHttpClient(target, std::move(abandon));
#else
    (void)target;
    (void)abandon;
    why = "this build has no libcurl, so it cannot reach a server";
    return nullptr;
#endif
}
