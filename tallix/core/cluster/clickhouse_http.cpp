/*
 * Runs ClickHouse statements over HTTP with libcurl, one POST for each run(), and turns the
 * outcome into a Cclickhouse_answer. run() builds the address and body and then blocks in
 * curl_easy_perform(), which calls back into collect() with the bytes received and into progress()
 * to learn whether to abandon the transfer. All requests of a client share one curl handle, so it
 * can serve only one at a time.
 */
#include "tallix/core/clickhouse_http.h"

#include <curl/curl.h>

#include <mutex>

namespace {

// Where the body goes while it comes.
struct Creceipt {
    // Lets collect() read the status while the transfer is still going on.
    CURL *curl;
    const Cclickhouse_request *request;
    std::string *body;
    bool refused = false; // onData gave the request up
};

// libcurl calls this once for each piece, cut anywhere, so onData can't count on whole lines.
// Returning fewer bytes than came makes libcurl end the transfer with a write error; refused tells
// run() that this was wanted. Bodies with another status than 200 are gathered in body, from which
// run() makes the error text.
size_t collect(char *data, size_t size, size_t count, void *receipt)
{
    Creceipt &r = *static_cast<Creceipt *>(receipt);
    // The server says how the statement went before the first byte of a
    // result it kept back until the end: a failure's text is never a row.
    long status = 0;
    curl_easy_getinfo(r.curl, CURLINFO_RESPONSE_CODE, &status);
    if (r.request->onData && status == 200) {
        if (!r.request->onData(data, size * count)) {
            r.refused = true;
            return 0;
        }
        return size * count;
    }
    r.body->append(data, size * count);
    return size * count;
}

// Declared here because run() hands it to libcurl; its body needs the complete class.
int progress(void *client, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

class Chttp_client : public Cclickhouse_client {
public:
    Chttp_client(const Cclickhouse_target &target, std::function<bool()> abandon)
        : m_target(target), m_abandon(std::move(abandon))
    {
        static std::once_flag once;
        // libcurl's global setup must come before the first handle and must not run in two threads
        // at once, so the first client does it for all.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        // A null handle is kept and reported by run(), since the constructor has no answer to put
        // an error in.
        m_curl = curl_easy_init();
    }
    ~Chttp_client() override
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }

    // If the transfer fails, only error is filled. If it completes, reached is set, and ok only
    // for status 200; any other status also gives an error text.
    Cclickhouse_answer run(const Cclickhouse_request &request) override
    {
        Cclickhouse_answer answer;
        if (!m_curl) {
            answer.error = "libcurl could not be started";
            return answer;
        }
        // The statement goes in the address when rows follow it, else as the body.
        // Every statement names its database: the first makes it.
        // A result is buffered whole before the answer: an error half-way
        // through would otherwise come after a "200 OK", inside the rows.
        std::string url = m_target.base() + "?wait_end_of_query=1";
        if (!request.data.empty())
            url += "&query=" + escape(request.statement);
        if (!request.queryId.empty())
            url += "&query_id=" + escape(request.queryId);
        for (const auto &setting : request.settings)
            url += "&" + escape(setting.first) + "=" + escape(setting.second);
        const std::string &body = request.data.empty() ? request.statement : request.data;

        CURL *c = m_curl;
        // Drops the options of the last request, among them the pointer to its freed header list,
        // but keeps the open connection for reuse.
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl doesn't copy the body, so it must live until the transfer ends; it refers into
        // request, which does.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        // RowBinary data contains zero bytes, so libcurl must not measure it as a C string.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        Creceipt receipt{c, &request, &answer.body};
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &receipt);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
        // libcurl takes 0 as no limit.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
        // Keeps libcurl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Goes straight to the server, whatever proxy the environment names.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        // Without this libcurl never calls progress(), and a request could not be abandoned.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        // No 100-continue round trip before each batch.
        struct curl_slist *headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        // A password alone goes with the user "default"; with neither, no credentials are sent.
        if (!m_target.user.empty() || !m_target.password.empty()) {
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(c, CURLOPT_USERNAME, m_target.user.empty() ? "default" : m_target.user.c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, m_target.password.c_str());
        }
        const CURLcode code = curl_easy_perform(c);
        curl_slist_free_all(headers);
        if (code != CURLE_OK) {
            answer.error = code == CURLE_ABORTED_BY_CALLBACK || receipt.refused ? "given up" : curl_easy_strerror(code);
            return answer;
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        answer.reached = true;
        answer.ok = status == 200;
        if (!answer.ok) {
            std::string text = answer.body;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // "Code: 81, e.displayText() = DB::Exception: Database x doesn't exist, e.what() = ..."
            const size_t cut = text.find(", e.what()");
            // Without that ending cut is npos and the text stays whole. With status 500 the
            // example above becomes "HTTP 500: Code: 81, Database x doesn't exist".
            text = text.substr(0, cut);
            const std::string noise = "e.displayText() = DB::Exception: ";
            const size_t at = text.find(noise);
            if (at != std::string::npos)
                text.erase(at, noise.size());
            answer.error = "HTTP " + std::to_string(status) + ": " + text;
        }
        return answer;
    }

    bool abandoned() const { return m_abandon && m_abandon(); }

private:
    // Percent-encodes a part of the address, so that "a b&c" becomes "a%20b%26c" and can't start a
    // new parameter. libcurl allocates the result, so it is copied and released with curl_free().
    std::string escape(const std::string &text)
    {
        char *escaped = curl_easy_escape(m_curl, text.data(), static_cast<int>(text.size()));
        std::string result = escaped ? escaped : "";
        curl_free(escaped);
        return result;
    }

    Cclickhouse_target m_target;
    std::function<bool()> m_abandon;
    CURL *m_curl = nullptr;
};

// Anything but 0 makes curl_easy_perform() end with CURLE_ABORTED_BY_CALLBACK, which run() reports
// as "given up". libcurl also calls this while no data flows, so waiting for a slow statement can
// be abandoned too.
int progress(void *client, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Chttp_client *>(client)->abandoned() ? 1 : 0;
}

} // namespace

std::unique_ptr<Cclickhouse_client> ClickhouseHttpClient(const Cclickhouse_target &target,
                                                         std::function<bool()> abandon)
{
    return std::unique_ptr<Cclickhouse_client>(new Chttp_client(target, std::move(abandon)));
}
