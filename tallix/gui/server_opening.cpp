/*
 * Asks for a ClickHouse server and a filter, and makes an import source of the answers. ask() runs
 * the dialog and hands back what was entered; source() takes the same values and sets up the
 * client that reads the records. Built without TALLIX_HAVE_CURL, all three methods just return
 * false.
 */
#include "tallix/gui/server_opening.h"

#include <memory>

#include "tallix/core/clickhouse_import.h"
#include "tallix/core/clickhouse_records.h"
#include "tallix/core/clickhouse_url.h"
#include "tallix/gui/frm_open_server.h"
#include "tallix/gui/work_progress.h"
#ifdef TALLIX_HAVE_CURL
#include "tallix/core/clickhouse_http.h"
#endif

namespace {

// What the dialog showed last, offered again in the same session.
struct Clast_asked {
    QString url;
    Ccdr_filter filter;
};
Clast_asked &lastAsked()
{
    static Clast_asked last;
    return last;
}

// The password is set after parsing, so it replaces whatever the parser put there. The reason for
// a failure is dropped: callers learn only that the URL was not understood.
bool targetOf(const QString &url, const QString &password, Cclickhouse_target &target)
{
    std::string why;
    if (!ClickhouseParseUrl(url.toStdString(), target, why))
        return false;
    target.password = password.toStdString();
    return true;
}

} // namespace

bool Cserver_opening::available()
{
#ifdef TALLIX_HAVE_CURL
    return true;
#else
    return false;
#endif
}

bool Cserver_opening::ask(QWidget *parent, QString &url, QString &password, Ccdr_filter &filter)
{
#ifdef TALLIX_HAVE_CURL
    // Fetches the lines and directions the dialog can offer. A failure at any step returns without
    // a message and leaves both lists as they came.
    Cfrm_open_server dialog(parent, [](const QString &url, const QString &password, QStringList &lines,
                                       QList<qint64> &directions) {
        Cclickhouse_target target;
        if (!targetOf(url, password, target))
            return;
        const std::unique_ptr<Cclickhouse_client> client = ClickhouseHttpClient(target);
        Cclickhouse_records records(*client, target.database);
        std::vector<std::string> storedLines;
        std::vector<int64_t> storedDirections;
        std::string why;
        if (!records.locate(why) || !records.choices(storedLines, storedDirections, why))
            return;
        for (const std::string &line : storedLines)
            lines << QString::fromStdString(line);
        for (int64_t direction : storedDirections)
            directions << direction;
    });
    dialog.setUrl(lastAsked().url);
    dialog.setFilter(lastAsked().filter);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only on acceptance, so a cancelled dialog keeps the earlier answers. The password
    // field is not kept for the next time.
    lastAsked() = {dialog.url(), dialog.filter()};
    url = dialog.url();
    password = dialog.password();
    filter = dialog.filter();
    return true;
#else
    (void)parent;
    (void)url;
    (void)password;
    (void)filter;
    return false;
#endif
}

bool Cserver_opening::source(const QString &url, const QString &password, const Ccdr_filter &filter,
                             Cwork_progress *progress, Ccdr_import_source &source)
{
#ifdef TALLIX_HAVE_CURL
    Cclickhouse_target target;
    if (!targetOf(url, password, target))
        return false;
    // The callback answers whether to give up, hence the negation: keepPainted() returning false
    // abandons the request. It holds the bare pointer, so progress must not be null and must
    // outlive the client.
    const std::shared_ptr<Cclickhouse_client> client =
        ClickhouseHttpClient(target, [progress] { return !progress->keepPainted(); });
    // Makes further clients for the same server, each with the abandon test it is given instead of
    // progress. target is captured by copy, as the local one is gone once this method returns.
    const Cclickhouse_connect more = [target](std::function<bool()> abandon) {
        return ClickhouseHttpClient(target, std::move(abandon));
    };
    source = ClickhouseImportSource(client, more, target.database, filter, ClickhouseSourceName(target, filter));
    return true;
#else
    (void)url;
    (void)password;
    (void)filter;
    (void)progress;
    (void)source;
    return false;
#endif
}
