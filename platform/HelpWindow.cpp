/*
 * Shows the application's help file in a window of its own, built on Qt Help. Open first checks
 * the file as an SQLite database and checks its table of contents, then registers it in a
 * collection file in m_collection's folder and builds contents, index and search tabs beside a
 * HelpBrowser that loads qthelp pages from the engine. ShowTopic and ShowSearch do nothing until
 * Open has succeeded; they bring the window up through showUp, which sizes and places it on its
 * first showing only. Each page shown moves the contents selection to its entry and puts the
 * page's heading or title into the window title.
 */
#include "platform/HelpWindow.h"

#include "platform/HelpTopics.h"

#include <QDataStream>
#include <QDesktopServices>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Pages and pictures come out of the help file.
class HelpBrowser : public QTextBrowser
{
public:
    HelpBrowser(QHelpEngine *Engine, QWidget *parent) : QTextBrowser(parent), m_engine(Engine)
    {
        // Links between pages stay here (the browser would hand a relative link on
        // a help page to the desktop); only those to the web or mail leave.
        setOpenLinks(false);
        // Resolving against the current page turns a relative link into a full qthelp URL; a link
        // with any scheme but the four named does nothing.
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
            const QUrl target = source().resolved(link);
            if (target.scheme() == QLatin1String("qthelp"))
                setSource(target);
            else if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https")
                     || target.scheme() == QLatin1String("mailto"))
                QDesktopServices::openUrl(target);
        });
    }

    // qthelp URLs, pages and pictures alike, are read from the engine; anything else goes to
    // QTextBrowser's own loading.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (name.scheme() == QLatin1String("qthelp"))
            return m_engine->fileData(name);
        return QTextBrowser::loadResource(type, name);
    }

private:
    QHelpEngine *m_engine;
};

// Qt's help reader trusts the file it is given: a damaged table of contents
// crashes its reading thread. A help file is a database; its contents are
// entries of a depth, a link and a title, each at most one level below the one
// before.
bool ContentsAreWhole(const QByteArray &Data)
{
    // Example: depths 0, 1, 2, 1, 0 pass; 0, 2 fails because 2 exceeds 0 + 1; the first entry must
    // be depth 0, since previous starts at -1. A read running past the data's end leaves a non-Ok
    // status and fails too.
    QDataStream stream(Data);
    int previous = -1;
    while (!stream.atEnd()) {
        qint32 depth = 0;
        QString link, title;
        stream >> depth >> link >> title;
        if (stream.status() != QDataStream::Ok || depth < 0 || depth > previous + 1)
            return false;
        previous = depth;
    }
    return true;
}

QString HelpFileDamage(const QString &HelpFile)
{
    // A named connection keeps this check apart from the default one; the inner scope ends db and
    // query before removeDatabase, which Qt expects of a connection being removed.
    const QString connection = QStringLiteral("plikora-help-check");
    QString damage;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(HelpFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        // Checks run in order and stop at the first damage: open read-only, SQLite's quick_check
        // must answer "ok", then the contents table must be readable.
        if (!db.open())
            damage = QStringLiteral("it cannot be opened");
        else if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()
                 || query.value(0).toString() != QLatin1String("ok"))
            damage = QStringLiteral("it is damaged");
        else if (!query.exec(QStringLiteral("SELECT Data FROM ContentsTable")))
            damage = QStringLiteral("it has no table of contents");
        // Runs only when the select succeeded; each row's Data blob is one serialized table of
        // contents and must pass ContentsAreWhole.
        while (damage.isEmpty() && query.next()) {
            if (!ContentsAreWhole(query.value(0).toByteArray()))
                damage = QStringLiteral("its table of contents is damaged");
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return damage;
}

} // namespace

THelpWindow::THelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Plikora Help"));
    resize(900, 640);
}

bool THelpWindow::Open(const QString &HelpFile, QString &Error)
{
    // Without the folder there is nowhere to write the collection file.
    if (!m_collection.isValid()) {
        Error = QStringLiteral("No folder for the help's index could be made: %1")
                    .arg(m_collection.errorString());
        return false;
    }
    // The check comes before the engine ever reads the file.
    if (const QString damage = HelpFileDamage(HelpFile); !damage.isEmpty()) {
        Error = QStringLiteral("The help file \"%1\" cannot be read: %2.").arg(HelpFile, damage);
        return false;
    }
    m_engine = new QHelpEngine(m_collection.filePath(QStringLiteral("plikora.qhc")), this);
    // The collection must be writable for registerDocumentation to add the file.
    m_engine->setReadOnly(false);
    if (!m_engine->setupData() || !m_engine->registerDocumentation(HelpFile)) {
        Error = QStringLiteral("The help file \"%1\" cannot be read: %2").arg(HelpFile, m_engine->error());
        return false;
    }
    // The contents and index follow a registration only through a new set-up.
    m_engine->setupData();
    // Controls are built only after a successful set-up, so m_browser stays null on any failure
    // and ShowTopic and ShowSearch return early.
    buildControls();
    m_engine->searchEngine()->reindexDocumentation();
    return true;
}

void THelpWindow::buildControls()
{
    m_browser = new HelpBrowser(m_engine, this);
    // Every page change, from links, contents, index or search, goes through topicShown.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &THelpWindow::topicShown);

    auto *contents = m_engine->contentWidget();
    connect(contents, &QHelpContentWidget::linkActivated, m_browser,
            [this](const QUrl &url) { m_browser->setSource(url); });
    // The contents model may be built after a page is already shown; when it is, the top level is
    // expanded and the selection is synced with that page.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, contents, [this, contents] {
        contents->expandToDepth(0);
        if (!m_browser->source().isEmpty())
            topicShown(m_browser->source());
    });

    auto *indexPage = new QWidget;
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setPlaceholderText(QStringLiteral("Type a word to look for"));
    m_indexFilter->setClearButtonEnabled(true);
    auto *index = m_engine->indexWidget();
    // Typing filters the index; Enter opens its current entry.
    connect(m_indexFilter, &QLineEdit::textChanged, index,
            [index](const QString &text) { index->filterIndices(text); });
    connect(m_indexFilter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    // A keyword with several documents opens the first one; none opens nothing.
    const auto showLinks = [this](const QList<QHelpLink> &links) {
        if (!links.isEmpty())
            m_browser->setSource(links.first().url);
    };
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [showLinks](const QHelpLink &link, const QString &) { showLinks({link}); });
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [showLinks](const QList<QHelpLink> &links, const QString &) { showLinks(links); });
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(index);

    auto *search = m_engine->searchEngine();
    m_searchPage = new QWidget;
    auto *query = search->queryWidget();
    auto *results = search->resultWidget();
    // The query widget's search signal carries no text, so the engine is given the widget's
    // current input.
    connect(query, &QHelpSearchQueryWidget::search, search,
            [search, query] { search->search(query->searchInput()); });
    connect(results, &QHelpSearchResultWidget::requestShowLink, m_browser,
            [this](const QUrl &url) { m_browser->setSource(url); });
    auto *searchLayout = new QVBoxLayout(m_searchPage);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLayout->addWidget(query);
    searchLayout->addWidget(results, 1);

    m_tabs = new QTabWidget;
    m_tabs->addTab(contents, QStringLiteral("&Contents"));
    m_tabs->addTab(indexPage, QStringLiteral("&Index"));
    m_tabs->addTab(m_searchPage, QStringLiteral("&Search"));

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // The browser takes any extra width; the tabs start at 260 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

void THelpWindow::ShowTopic(const QString &Topic)
{
    if (!m_browser)
        return;
    m_browser->setSource(QUrl(HelpTopicUrl(Topic)));
    showUp();
}

void THelpWindow::ShowSearch()
{
    if (!m_browser)
        return;
    // An empty browser gets the contents page, so the window is not blank beside the search tab.
    if (m_browser->source().isEmpty())
        m_browser->setSource(QUrl(HelpTopicUrl(QLatin1String(kHelpContentsPage))));
    m_tabs->setCurrentWidget(m_searchPage);
    showUp();
    // Focus goes to the first QLineEdit found under the search page.
    if (auto *input = m_searchPage->findChild<QLineEdit *>())
        input->setFocus();
}

void THelpWindow::showUp()
{
    // m_placed limits sizing and placing to the first showing, so later calls keep the size and
    // place the user chose.
    const bool first = !m_placed;
    // Example: on a 1366 by 728 free area the 900 by 640 window keeps its size; on 800 by 600 it
    // becomes 784 by 552.
    if (first) {
        m_placed = true;
        // No larger than the screen's free area, with room for the window manager's frame.
        if (const QScreen *s = screen())
            resize(size().boundedTo(s->availableGeometry().size() - QSize(16, 48)));
    }
    show();
    // Clears only the minimized flag, so a maximized or full-screen state stays.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // Where the window manager put it, moved in so far as its frame runs off the free area.
    if (first) {
        // Checked at once and again after 300 ms, since the window manager may place the frame
        // after show returns.
        for (int ms : {0, 300})
            QTimer::singleShot(ms, this, [this] { keepOnScreen(); });
    }
}

void THelpWindow::keepOnScreen()
{
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const QRect frame = frameGeometry();
    if (area.contains(frame))
        return;
    // Clamps the frame's top-left so the frame ends inside the area's far edge but never starts
    // before its near edge: with an area 0 to 1919 wide and a frame at 1500 of width 600, left
    // becomes min(1500, 1920 - 600) = 1320; a frame larger than the area goes to its left or top.
    move(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
         std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
}

QString THelpWindow::TopicTitle() const
{
    // Empty before Open has succeeded.
    return m_browser ? titleOf(m_browser->source()) : QString();
}

QString THelpWindow::titleOf(const QUrl &Source) const
{
    // Searches the loaded document, so Source must be the page now shown; the first block holding
    // the anchor, in its block format or on any fragment, gives its trimmed text, and otherwise
    // the document's title is used.
    const QString anchor = Source.fragment();
    const QTextDocument *document = m_browser->document();
    if (!anchor.isEmpty()) {
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.charFormat().anchorNames().contains(anchor))
                return block.text().trimmed();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().anchorNames().contains(anchor))
                    return block.text().trimmed();
            }
        }
    }
    return document->metaInformation(QTextDocument::DocumentTitle);
}

void THelpWindow::topicShown(const QUrl &Source)
{
    // The contents follow the page shown: its section, else the page (the
    // widget's own search compares pages only).
    QHelpContentWidget *contents = m_engine->contentWidget();
    QHelpContentModel *model = m_engine->contentModel();
    const QUrl page = Source.adjusted(QUrl::RemoveFragment);
    QModelIndex entry, pageEntry;
    // Held in std::function so it can recurse; it walks the model depth first, stops at the first
    // exact URL match, and keeps the first entry for the page without fragment as a fallback.
    const std::function<void(const QModelIndex &)> search = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent) && !entry.isValid(); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (const QHelpContentItem *item = model->contentItemAt(index)) {
                if (item->url() == Source)
                    entry = index;
                else if (!pageEntry.isValid() && item->url() == page)
                    pageEntry = index;
            }
            search(index);
        }
    };
    search(QModelIndex());
    if (!entry.isValid())
        entry = pageEntry;
    if (entry.isValid()) {
        // The contents widget's signals are blocked while its selection follows the page, so the
        // change is not reported as a user's choice.
        const QSignalBlocker quiet(contents);
        contents->setCurrentIndex(entry);
        contents->scrollTo(entry);
    }
    const QString title = titleOf(Source);
    // An empty title leaves just the window's own name; otherwise the page title comes first,
    // followed by that name.
    setWindowTitle(title.isEmpty() ? QStringLiteral("Plikora Help")
                                   : title + QStringLiteral(" - Plikora Help"));
}
