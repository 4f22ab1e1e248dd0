/*
 * A dialog that lets the user pick a clip from the clip-art library folder and saves it as a JPEG
 * under a given name. scanLibrary lists the folder's SVG and PNG files once; Search filters that
 * list by words into the list widget; a zero-interval timer then fills in thumbnails eight per
 * tick through drawThumbnails. Choosing an item loads it into the preview container, and OK
 * renders the preview into a bitmap and writes it to FileName before accepting. One dialog is
 * shared through GetChooseClipArtForm until FreeChooseClipArtForm deletes it.
 */
#include "integrations/clipart/SelectClipArt.h"

#include "integrations/clipart/ClipArtContainer.h"
#include "integrations/clipart/ClipArtGallery.h"
#include "platform/Exception.h"
#include "platform/GuardedSlot.h"
#include "platform/HelpService.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The shared dialog; the destructor clears it, so a dialog deleted some other way leaves no
// dangling pointer.
TFormChooseClipArt *form = nullptr;

// Thumbnail side in pixels, also passed as MaxSide to ReadClipPicture so that large rasters decode
// small.
constexpr int kThumbnail = 64;
// Each clip's cell: its thumbnail with two lines of name below.
constexpr QSize kClipCell(kThumbnail + 40, kThumbnail + 32);
// A library larger than this is read no further.
constexpr int kMaxClips = 100000;

// A white square with the clip scaled to fit and centred: 128 by 64 becomes 64 by 32, placed 16
// pixels down. An unreadable clip, whose error is ignored, gives a plain white icon.
QIcon Thumbnail(const QString &path)
{
    QImage image(kThumbnail, kThumbnail, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    TClipPicture clip;
    QString error;
    if (ReadClipPicture(path, kThumbnail, clip, error) && !clip.Natural.isEmpty()) {
        const QSize size = clip.Natural.scaled(kThumbnail, kThumbnail, Qt::KeepAspectRatio);
        const QRectF place(QPointF((kThumbnail - size.width()) / 2.0, (kThumbnail - size.height()) / 2.0),
                           QSizeF(size));
        QPainter painter(&image);
        if (clip.Svg)
            clip.Svg->render(&painter, place);
        else
            painter.drawImage(place, clip.Image);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

TFormChooseClipArt::TFormChooseClipArt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormChooseClipArt"));
    setWindowTitle(QStringLiteral("Import Clip Art"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    EditSearch->setPlaceholderText(QStringLiteral("Search clip art"));
    EditSearch->setClearButtonEnabled(true);
    ListClips = new QListWidget(this);
    ListClips->setObjectName(QStringLiteral("ListClips"));
    ListClips->setViewMode(QListView::IconMode);
    ListClips->setIconSize(QSize(kThumbnail, kThumbnail));
    ListClips->setGridSize(kClipCell);
    ListClips->setResizeMode(QListView::Adjust);
    ListClips->setMovement(QListView::Static);
    ListClips->setUniformItemSizes(true);
    ListClips->setWordWrap(true);
    // Wide enough for three grid cells side by side: 3 × 104 + 24 = 336 pixels.
    ListClips->setMinimumWidth(3 * (kThumbnail + 40) + 24);

    ScrollBoxClipArt = new QScrollArea(this);
    ScrollBoxClipArt->setObjectName(QStringLiteral("ScrollBoxClipArt"));
    ScrollBoxClipArt->setFrameShape(QFrame::NoFrame);
    ScrollBoxClipArt->setMinimumSize(200, 200);
    OleContainerClipArt = new TOleContainerClipArt;
    OleContainerClipArt->setObjectName(QStringLiteral("OleContainerClipArt"));
    // The scroll area takes ownership of the parentless container.
    ScrollBoxClipArt->setWidget(OleContainerClipArt);
    ScrollBoxClipArt->setAlignment(Qt::AlignCenter);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    LoadBtn = new QPushButton(QStringLiteral("Select..."), this);
    LoadBtn->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setAutoDefault(false);

    m_thumbnails = new QTimer(this);
    // A zero interval fires whenever the event loop is idle, so thumbnails are drawn between
    // keystrokes.
    m_thumbnails->setInterval(0);
    ConnectGuarded(m_thumbnails, &QTimer::timeout, this, [this] { drawThumbnails(); });
    ConnectGuarded(EditSearch, &QLineEdit::textChanged, this, [this](const QString &text) { Search(text); });
    ConnectGuarded(ListClips, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // The item is null when the current item is reset; nothing is loaded then.
        if (item)
            ChooseClip(item->data(Qt::UserRole).toString());
    });
    ConnectGuarded(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Starts the choice again: no clip, and the search to type into.
    ConnectGuarded(LoadBtn, &QPushButton::clicked, this, [this] {
        // Resetting the container empties ClipFile, so OK refuses until a new clip is chosen.
        OleContainerClipArt->CreateArtObject();
        ListClips->setCurrentItem(nullptr);
        EditSearch->setFocus();
    });
    ConnectGuarded(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(help, this);

    auto *left = new QVBoxLayout;
    left->addWidget(EditSearch);
    left->addWidget(ListClips, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(ScrollBoxClipArt, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(LoadBtn);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(720, 480);

    SetHelpContext(this, 16200);
    SetHelpContext(OleContainerClipArt, 16201);
    SetHelpContext(LoadBtn, 16202);
}

TFormChooseClipArt::~TFormChooseClipArt()
{
    if (form == this)
        form = nullptr;
}

bool TFormChooseClipArt::Execute(const QString &Name)
{
    // FileName is where OK writes. The preview and selection are reset so that a previous choice
    // cannot be saved, but the search text stays.
    FileName = Name;
    OleContainerClipArt->CreateArtObject();
    ListClips->setCurrentItem(nullptr);
    // The library is scanned once per dialog, so files added later appear only after the dialog is
    // freed and made again.
    if (!m_scanned)
        scanLibrary();
    Search(EditSearch->text());
    return exec() == QDialog::Accepted;
}

void TFormChooseClipArt::scanLibrary()
{
    m_scanned = true;
    m_clips.clear();
    const QString folder = ClipArtLibraryFolder();
    if (folder.isEmpty())
        return;
    const QDir top(folder);
    // Readable .svg and .png files in all subfolders, kept relative to the folder so search words
    // also match folder names, up to kMaxClips; sorted case-insensitively whatever order the
    // iterator gives.
    QDirIterator it(folder, {QStringLiteral("*.svg"), QStringLiteral("*.png")}, QDir::Files | QDir::Readable,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && m_clips.size() < kMaxClips)
        m_clips.append(top.relativeFilePath(it.next()));
    m_clips.sort(Qt::CaseInsensitive);
}

void TFormChooseClipArt::Search(const QString &Text)
{
    if (!m_scanned)
        scanLibrary();
    // A clip is listed only when every word appears somewhere in its relative path, in any case:
    // "red car" matches "vehicles/Car_red.svg". Empty text lists all, up to MaxListed.
    const QStringList words = Text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QDir top(ClipArtLibraryFolder());
    // With signals blocked, clearing fires no currentItemChanged, so the preview keeps its clip
    // even when the filter hides it.
    const QSignalBlocker block(ListClips);
    ListClips->clear();
    for (const QString &clip : m_clips) {
        if (ListClips->count() >= MaxListed)
            break;
        if (!std::all_of(words.begin(), words.end(),
                         [&clip](const QString &w) { return clip.contains(w, Qt::CaseInsensitive); }))
            continue;
        auto *item = new QListWidgetItem(QFileInfo(clip).completeBaseName(), ListClips);
        item->setData(Qt::UserRole, top.filePath(clip));
        item->setToolTip(clip);
        // Sized before its thumbnail arrives: the list takes every item's size from the first.
        item->setSizeHint(kClipCell);
    }
    // Thumbnails are drawn a few at a time, so that typing stays quick.
    m_nextThumbnail = 0;
    // Restarting from item 0 replaces any batch still running for the previous search.
    m_thumbnails->start();
}

void TFormChooseClipArt::drawThumbnails()
{
    // m_nextThumbnail carries over between ticks: 20 items are drawn as 8, 8 and 4, and then the
    // timer stops.
    for (int n = 0; n < 8 && m_nextThumbnail < ListClips->count(); ++n, ++m_nextThumbnail) {
        QListWidgetItem *item = ListClips->item(m_nextThumbnail);
        item->setIcon(Thumbnail(item->data(Qt::UserRole).toString()));
    }
    if (m_nextThumbnail >= ListClips->count())
        m_thumbnails->stop();
}

void TFormChooseClipArt::ChooseClip(const QString &Clip)
{
    try {
        OleContainerClipArt->LoadClip(Clip);
    } catch (const Exception &error) {
        // LoadClip leaves the previous clip when it throws; the reset keeps OK from saving a clip
        // other than the selected item.
        OleContainerClipArt->CreateArtObject();
        MessageDlg(error.Message(), TMsgDlgType::Error, mbOK, 0);
    }
}

void TFormChooseClipArt::OKBtnClick()
{
    // Nothing chosen (or the choice was refused): an empty square is no picture.
    if (OleContainerClipArt->ClipFile().isEmpty()) {
        MessageDlg(QStringLiteral("Choose a clip first, or press Cancel."), TMsgDlgType::Information, mbOK,
                   0);
        return;
    }
    try {
        // MakeBitmap fails only for a container of no size.
        if (!OleContainerClipArt->MakeBitmap(true))
            throw Exception(QStringLiteral("There is no picture to save."));
        OleContainerClipArt->SaveAsJpeg(FileName);
    } catch (const Exception &error) {
        // The bitmap is freed on both paths, so it lives only while a picture is being made.
        OleContainerClipArt->FreeBitmap();
        MessageDlg(error.Message(), TMsgDlgType::Error, mbOK, 0);
        return;
    }
    OleContainerClipArt->FreeBitmap();
    accept();
}

void TFormChooseClipArt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    OKBtn->setFocus();
}

void TFormChooseClipArt::keyPressEvent(QKeyEvent *event)
{
    // Enter ends a search; it does not take the picture.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && EditSearch->hasFocus()) {
        // The list takes focus instead, so a later Enter reaches the default OK button.
        ListClips->setFocus();
        return;
    }
    QDialog::keyPressEvent(event);
}

TFormChooseClipArt *GetChooseClipArtForm()
{
    // Made on first use with no parent, and lives until FreeChooseClipArtForm.
    if (!form)
        form = new TFormChooseClipArt;
    return form;
}

void FreeChooseClipArtForm()
{
    delete form;
    form = nullptr;
}
