/*
 * Lets the user choose how a production is run and hands the choices on as one Information when
 * Start is pressed. The constructor loads the form, fills in the production and the display's
 * sizes, applies Release and then the remembered mode, and connects the handlers that save choices
 * only after that, so restoring saves nothing. agendaChanged refills the resolution list and sets
 * the boxes as modes are left and entered, using the sizes _readDisplaySizes stored. The
 * production's title names the proposed video until the user picks a file. Closing the dialog
 * emits stopped.
 */
#include "launcher/selector.h"

#include "common/formloader.h"
#include "common/production.h"
#include "common/resourcedirectory.h"
#include "video/exportformat.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {

// Has to be spelled as sizeText writes a size, since the list is searched by its text.
const char *const PreferredResolution = "1920x1080";
// These keys name values kept between runs; under a changed key, what an earlier run saved is no
// longer found.
const char *const SavePathKey = "save_path";
const char *const ProductionPathKey = "production_path";
const char *const ModeKey = "mode";
const char *const WindowedKey = "windowed";
const char *const DebugResolutionKey = "debug_resolution";
const char *const RenderScaleKey = "render_scale";
const char *const SyncEditorKey = "sync_editor";
const char *const SyncEditorHostKey = "sync_editor_host";
// The sync editor's choices as the settings write them, in the order of the form's items.
const char *const EditorChoiceNames[] = {"none", "local", "host"};
// The render scales of the form's items, in their order.
const int RenderScales[] = {1, 2, 4};
// A file name made of a title stays short enough to read in the launcher.
constexpr qsizetype MaxNameLength = 80;

bool isFolder(const std::filesystem::path &path)
{
    // With an error code, a path that is missing or cannot be read gives false instead of an
    // exception.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The text doubles as a key: the list is searched by it, and Debug's resolution is saved as it, so
// a new format would no longer match the saved ones.
QString sizeText(const Information::Resolution &size)
{
    return QStringLiteral("%1x%2").arg(size.first).arg(size.second);
}

// A path between Qt's text and the file system's bytes, converted as Qt's own file classes do.
QString pathText(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray(path.c_str()));
}

std::filesystem::path pathOf(const QString &text)
{
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

// The production remembered from an earlier run, unless it is gone or can no longer play;
// else the run's own.
std::filesystem::path initialProduction()
{
    const QString remembered = QSettings().value(QLatin1String(ProductionPathKey)).toString();
    // An empty path would name the working folder.
    if (!remembered.isEmpty()) {
        const Production production(pathOf(remembered));
        if (production.problem().empty())
            return production.folder();
    }
    return Production::installed().folder();
}

} // namespace

// All have even sides, as videoSizes demands of the display's sizes, and they are offered even
// where the display is smaller.
const std::vector<Information::Resolution> Selector::ExportSizes = {{3840, 2160}, {2560, 1440}, {1920, 1080},
                                                                    {1280, 720}};
// Offered in Debug beside the display's own sizes; debugSizes drops those that do not fit the
// desktop.
const std::vector<Information::Resolution> Selector::WindowSizes = {{1280, 720}, {960, 540}, {640, 360}};

Selector::Selector(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    // Registered so that a queued connection can carry an Information as its argument.
    qRegisterMetaType<Information>();

    const auto form = ResourceDirectory::file(UIFile);
    FormLoader::load(this, form);
    _resolutionComboBox = FormLoader::child<QComboBox>(this, "resolutionComboBox", form);
    _superSamplingComboBox = FormLoader::child<QComboBox>(this, "superSamplingComboBox", form);
    _compoRadioButton = FormLoader::child<QRadioButton>(this, "compoRadioButton", form);
    _debugRadioButton = FormLoader::child<QRadioButton>(this, "debugRadioButton", form);
    _videoRadioButton = FormLoader::child<QRadioButton>(this, "videoRadioButton", form);
    _windowedCheckbox = FormLoader::child<QCheckBox>(this, "windowedCheckbox", form);
    _muteCheckbox = FormLoader::child<QCheckBox>(this, "muteCheckbox", form);
    _loopCheckbox = FormLoader::child<QCheckBox>(this, "loopCheckbox", form);
    _productionLabel = FormLoader::child<QLabel>(this, "productionLabel", form);
    _openProductionButton = FormLoader::child<QPushButton>(this, "openProductionButton", form);
    _outputLabel = FormLoader::child<QLabel>(this, "outputLabel", form);
    _videoNameLabel = FormLoader::child<QLabel>(this, "videoNameLabel", form);
    _changeOutputButton = FormLoader::child<QPushButton>(this, "changeOutputButton", form);
    _startButton = FormLoader::child<QPushButton>(this, "startButton", form);
    _debugGroupBox = FormLoader::child<QGroupBox>(this, "debugGroupBox", form);
    _renderScaleComboBox = FormLoader::child<QComboBox>(this, "renderScaleComboBox", form);
    _syncEditorComboBox = FormLoader::child<QComboBox>(this, "syncEditorComboBox", form);
    _syncEditorHostEdit = FormLoader::child<QLineEdit>(this, "syncEditorHostEdit", form);
    // Scales and editor choices are paired with the form's items by index alone, so a form with
    // another number of items is refused here rather than read past the arrays or left with items
    // that have no value.
    if (_renderScaleComboBox->count() != int(std::size(RenderScales)))
        throw std::runtime_error(form.string() + ": renderScaleComboBox needs one item for each of 1, 1/2 and 1/4");
    if (_syncEditorComboBox->count() != int(std::size(EditorChoiceNames)))
        throw std::runtime_error(form.string() +
                                 ": syncEditorComboBox needs the items no editor, this machine and another host");
    for (int i = 0; i < _renderScaleComboBox->count(); ++i)
        _renderScaleComboBox->setItemData(i, RenderScales[i]);

    // Needs the production and output labels found above: it shows the title, then derives the
    // video's name from it.
    setProduction(initialProduction());
    connect(_openProductionButton, &QPushButton::clicked, this, &Selector::openProduction);

    // Comes before any mode is checked, because agendaChanged fills the resolution list from the
    // sizes read here.
    _readDisplaySizes();
    _fillResolutions(_displaySizes);

    // Item i renders (i + 1)² samples per pixel, a square grid of i + 1 on a side.
    for (int i = 0; i < _superSamplingComboBox->count(); ++i)
        _superSamplingComboBox->setItemData(i, (i + 1) * (i + 1));

    _group = new QButtonGroup(this);
    _group->setExclusive(true);
    _group->addButton(_compoRadioButton, int(PlayerType::Release));
    _group->addButton(_debugRadioButton, int(PlayerType::Debug));
    _group->addButton(_videoRadioButton, int(PlayerType::Video));
    // Connected before the first mode is checked, so that Release's state and then the remembered
    // mode's are both applied by agendaChanged, as for a user's click.
    connect(_group, &QButtonGroup::buttonToggled, this, &Selector::agendaChanged);
    // The form leaves every mode unchecked, so this toggle puts the widgets into Release's
    // state; Debug's own widgets wait for Debug.
    _debugGroupBox->setEnabled(false);
    _compoRadioButton->setChecked(true);
    _restoreChoices();
    // The focus starts on the modes. The production's button comes first in the tab order,
    // and a dialog whose first widget is a push button would hand it to Start instead.
    _group->checkedButton()->setFocus();

    // Only what the user does is remembered: the modes set the boxes and sizes themselves,
    // and the command line's editor is for its run alone.
    connect(_group, &QButtonGroup::idClicked, this, [](int id) { QSettings().setValue(QLatin1String(ModeKey), id); });
    connect(_windowedCheckbox, &QCheckBox::clicked, this,
            [](bool checked) { QSettings().setValue(QLatin1String(WindowedKey), checked); });
    // The modes share this list, but only Debug's pick is saved; Release and Video choose by rule
    // when they are entered, and saving their picks would overwrite Debug's.
    connect(_resolutionComboBox, &QComboBox::activated, this, [this] {
        if (_debugRadioButton->isChecked())
            QSettings().setValue(QLatin1String(DebugResolutionKey), _resolutionComboBox->currentText());
    });
    // Saved as the divisor 1, 2 or 4 rather than the item's index, which is how _restoreChoices
    // looks it up.
    connect(_renderScaleComboBox, &QComboBox::activated, this, [this] {
        QSettings().setValue(QLatin1String(RenderScaleKey), _renderScaleComboBox->currentData().toInt());
    });
    // The host is saved along with the choice because a text put there by setSyncEditor never
    // passed through textEdited, and so has not been saved yet.
    connect(_syncEditorComboBox, &QComboBox::activated, this, [this](int index) {
        QSettings().setValue(QLatin1String(SyncEditorKey), QLatin1String(EditorChoiceNames[index]));
        QSettings().setValue(QLatin1String(SyncEditorHostKey), _syncEditorHostEdit->text());
        _editorChoiceChanged();
        // Choosing another host is the way to its field.
        if (index == OtherHost)
            _syncEditorHostEdit->setFocus();
    });
    // Unlike textChanged, textEdited stays silent when code sets the text, so an address from
    // setSyncEditor is not saved here.
    connect(_syncEditorHostEdit, &QLineEdit::textEdited, this,
            [](const QString &text) { QSettings().setValue(QLatin1String(SyncEditorHostKey), text); });

    connect(_changeOutputButton, &QPushButton::clicked, this, &Selector::changeOutput);

    _startButton->setIcon(QApplication::windowIcon());
    connect(_startButton, &QPushButton::clicked, this, &Selector::_emitStart);
}

// A display lists the same size once for each refresh rate, so 1920x1080 at 60 and at 144 Hz must
// become one entry. Modes of another colour depth are passed over, and the sizes keep the order in
// which they first appear.
std::vector<Information::Resolution> Selector::distinctSizes(const std::vector<SDL_DisplayMode> &modes,
                                                             int bitsPerPixel)
{
    std::vector<Information::Resolution> sizes;
    for (const auto &mode : modes) {
        if (int(SDL_BITSPERPIXEL(mode.format)) != bitsPerPixel)
            continue;
        const Information::Resolution size{mode.w, mode.h};
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    return sizes;
}

// Joins the display's even-sided sizes with ExportSizes, largest first. A display size of 1366x768
// stays and one of 1365x768 goes, while a display's 1920x1080 merges with the export size of the
// same name.
std::vector<Information::Resolution> Selector::videoSizes(const std::vector<Information::Resolution> &displaySizes)
{
    std::vector<Information::Resolution> sizes;
    for (const auto &size : displaySizes)
        if (size.first % 2 == 0 && size.second % 2 == 0)
            sizes.push_back(size);
    sizes.insert(sizes.end(), ExportSizes.begin(), ExportSizes.end());
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a > b; });
    // unique removes only neighbouring duplicates and so depends on the sort before it, which
    // orders pairs by width and then by height.
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

// Keeps the sizes that fit the desktop on both sides, one equal to it included, largest first and
// without duplicates. On a 1280x800 desktop, 1280x720 stays and 1024x1024 goes for its height. The
// descending order is what lets debugDefaultSize take the first match as the largest.
std::vector<Information::Resolution> Selector::debugSizes(const std::vector<Information::Resolution> &displaySizes,
                                                          Information::Resolution desktop)
{
    std::vector<Information::Resolution> sizes;
    for (const auto *list : {&displaySizes, &WindowSizes})
        for (const auto &size : *list)
            if (size.first <= desktop.first && size.second <= desktop.second)
                sizes.push_back(size);
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a > b; });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

// Takes the first size that fills at most three quarters of the desktop on each side, multiplied
// out to stay in whole numbers. On a 1920x1080 desktop 1280x720 qualifies, as 5120 is at most 5760
// and 2880 at most 3240. If none is small enough, the smallest offered is used; an empty list
// gives no size.
std::optional<Information::Resolution> Selector::debugDefaultSize(const std::vector<Information::Resolution> &sizes,
                                                                  Information::Resolution desktop)
{
    if (sizes.empty())
        return std::nullopt;
    for (const auto &size : sizes)
        if (size.first * 4 <= desktop.first * 3 && size.second * 4 <= desktop.second * 3)
            return size;
    return *std::min_element(sizes.begin(), sizes.end());
}

// Makes a plain lower-case file name of a title: letters a to z and digits stay, and a run of
// anything else between them becomes one hyphen, so "Café  Noir!" gives cafe-noir.mp4. A title
// with no such letter or digit, for example one in another script, gets the fixed name below.
QString Selector::videoFileName(const QString &title)
{
    // Compatibility decomposition splits an accented letter into the letter and its accent.
    const QString decomposed = title.normalized(QString::NormalizationForm_KD);
    QString name;
    bool gap = false;
    for (const QChar c : decomposed) {
        // An accent is dropped without counting as a gap, or "élan" would become e-lan.
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const QChar lower = c.toLower();
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            // The hyphen waits for the next letter or digit, so that a title's leading and
            // trailing punctuation leaves none.
            if (gap && !name.isEmpty())
                name += '-';
            gap = false;
            name += lower;
        } else {
            gap = true;
        }
    }
    // The cut can fall just behind a hyphen, which the loop then removes. The extension comes on
    // top of the 80 characters.
    name.truncate(MaxNameLength);
    while (name.endsWith('-'))
        name.chop(1);
    return (name.isEmpty() ? QStringLiteral("morvelin") : name) + QStringLiteral(".mp4");
}

// Describes display 0 only, and needs SDL's video subsystem running, as the first call fails
// without it. The desktop's colour depth decides which of the display's modes count.
void Selector::_readDisplaySizes()
{
    // A display SDL cannot describe leaves the list empty; the launcher still opens.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return;
    _desktop = {desktop.w, desktop.h};
    std::vector<SDL_DisplayMode> modes;
    // SDL reports failure as a negative count, which skips the loop and leaves no display sizes.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0)
            modes.push_back(mode);
    }
    _displaySizes = distinctSizes(modes, SDL_BITSPERPIXEL(desktop.format));
}

// Replaces the list's sizes; the choice becomes 1920x1080 where offered, else the size
// chosen before where still offered, else the first.
void Selector::_fillResolutions(const std::vector<Information::Resolution> &sizes)
{
    // Has to be read before clear, which empties the current text along with the items.
    const QString previous = _resolutionComboBox->currentText();
    _resolutionComboBox->clear();
    for (const auto &size : sizes)
        _resolutionComboBox->addItem(sizeText(size), QVariant::fromValue(size));
    // The first item added to an empty list becomes the current one, so a size that is no longer
    // offered needs no handling.
    const int kept = _resolutionComboBox->findText(previous);
    if (kept >= 0)
        _resolutionComboBox->setCurrentIndex(kept);
    _selectPreferredResolution();
    // Without a resolution there is nothing to start.
    _startButton->setEnabled(_resolutionComboBox->count() > 0);
}

// Leaves the choice as it is where the list lacks the preferred size.
void Selector::_selectPreferredResolution()
{
    const int preferred = _resolutionComboBox->findText(QLatin1String(PreferredResolution));
    if (preferred >= 0)
        _resolutionComboBox->setCurrentIndex(preferred);
}

// A remembered size counts only while the list offers it, for the display may have changed since
// it was saved. Otherwise the default is worked out from the same sizes the list was filled with,
// and without one the current choice stands.
void Selector::_selectDebugResolution()
{
    const QString remembered = QSettings().value(QLatin1String(DebugResolutionKey)).toString();
    int index = remembered.isEmpty() ? -1 : _resolutionComboBox->findText(remembered);
    if (index < 0)
        if (const auto size = debugDefaultSize(debugSizes(_displaySizes, _desktop), _desktop))
            index = _resolutionComboBox->findText(sizeText(*size));
    if (index >= 0)
        _resolutionComboBox->setCurrentIndex(index);
}

// Expects Release to be checked already: a saved mode other than 2 or 3, or text that toInt reads
// as 0, changes nothing and so leaves Release in place.
void Selector::_restoreChoices()
{
    QSettings settings;
    const int mode = settings.value(QLatin1String(ModeKey), int(PlayerType::Release)).toInt();
    if (mode == int(PlayerType::Debug)) {
        // Checking the button runs agendaChanged at once, which fills Debug's sizes and selects
        // the remembered one.
        _debugRadioButton->setChecked(true);
        // Release and Video set Windowed themselves; Debug leaves it to the user.
        _windowedCheckbox->setChecked(settings.value(QLatin1String(WindowedKey), false).toBool());
    } else if (mode == int(PlayerType::Video)) {
        _videoRadioButton->setChecked(true);
    }
    // A saved scale the form does not have, such as 3, is found at -1, which max turns into item
    // 0, the full size.
    const int scale = _renderScaleComboBox->findData(settings.value(QLatin1String(RenderScaleKey), 1).toInt());
    _renderScaleComboBox->setCurrentIndex(std::max(scale, 0));
    _syncEditorHostEdit->setText(settings.value(QLatin1String(SyncEditorHostKey)).toString());
    const QString choice = settings.value(QLatin1String(SyncEditorKey)).toString();
    const auto named = std::find(std::begin(EditorChoiceNames), std::end(EditorChoiceNames), choice);
    // Until the user chooses, the editor on this machine, as the command line has it.
    _syncEditorComboBox->setCurrentIndex(named == std::end(EditorChoiceNames)
                                             ? int(ThisMachine)
                                             : int(named - std::begin(EditorChoiceNames)));
    // Setting the index from code does not raise activated, so the host field has to be brought
    // into line by hand.
    _editorChoiceChanged();
}

// Only the field is disabled; its text stays and is there again when the user returns to another
// host.
void Selector::_editorChoiceChanged()
{
    _syncEditorHostEdit->setEnabled(_syncEditorComboBox->currentIndex() == OtherHost);
}

// Shows an editor chosen outside the dialog. An absent one selects no editor, the default address
// this machine, and any other address goes into the host field. Setting index and text from code
// raises neither activated nor textEdited, so the user's saved choice survives.
void Selector::setSyncEditor(const std::optional<SyncEditorAddress> &editor)
{
    if (!editor) {
        _syncEditorComboBox->setCurrentIndex(NoEditor);
    } else if (*editor == SyncEditorAddress()) {
        _syncEditorComboBox->setCurrentIndex(ThisMachine);
    } else {
        _syncEditorComboBox->setCurrentIndex(OtherHost);
        _syncEditorHostEdit->setText(editor->text());
    }
    _editorChoiceChanged();
}

// Runs twice for each change of mode, once for the button left and once for the one entered. Qt
// unchecks the old button first, and the boxes depend on that: from Release to Video, leaving
// Release enables Loop, Mute and Windowed, and entering Video then disables them again.
void Selector::agendaChanged(QAbstractButton *button, bool checked)
{
    if (button == _videoRadioButton) {
        _outputLabel->setEnabled(checked);
        _videoNameLabel->setEnabled(checked);
        _changeOutputButton->setEnabled(checked);
        // Entering Video offers its export sizes; the mode entered next sets its own.
        if (checked)
            _fillResolutions(videoSizes(_displaySizes));
        _loopCheckbox->setEnabled(!checked);
        _muteCheckbox->setEnabled(!checked);
        _windowedCheckbox->setEnabled(!checked);
        // The export renders off-screen; a full-screen window would only be in the way.
        if (checked)
            _windowedCheckbox->setChecked(true);
    } else if (button == _compoRadioButton) {
        _loopCheckbox->setEnabled(!checked);
        _windowedCheckbox->setEnabled(!checked);
        _muteCheckbox->setEnabled(!checked);
        // Release starts from the same state each time: one sample per pixel, full screen, with
        // sound and without looping. The three boxes are disabled as well, so these values hold
        // while the mode lasts.
        if (checked) {
            _fillResolutions(_displaySizes);
            _superSamplingComboBox->setCurrentIndex(0);
            _selectPreferredResolution();
            _windowedCheckbox->setChecked(false);
            _muteCheckbox->setChecked(false);
            _loopCheckbox->setChecked(false);
        }
    } else if (button == _debugRadioButton) {
        _debugGroupBox->setEnabled(checked);
        // Its window may be smaller than the display, leaving room for the control window;
        // its other boxes stay as the previous mode left them.
        if (checked) {
            _fillResolutions(debugSizes(_displaySizes, _desktop));
            // Must follow the refill, which selects 1920x1080 wherever it is offered and would
            // override Debug's own size.
            _selectDebugResolution();
        }
    }
}

// Cancelling the dialog leaves everything as it was. A chosen file is final: _outputChosen stops
// later productions from renaming it, and its folder is where the next dialog, or the next run's
// proposal, starts.
void Selector::changeOutput()
{
    QSettings settings;
    const QString directory = settings.value(QLatin1String(SavePathKey), QDir::homePath()).toString();
    const QString filters = QString::fromStdString(ExportFormat::fileDialogFilters());
    QString filter;
    // The dialog proposes the file's name too.
    const QString proposed = QDir(directory).filePath(QFileInfo(_outputFile).fileName());
    const QString chosen = QFileDialog::getSaveFileName(nullptr, tr("Render video to..."), proposed, filters, &filter);
    if (chosen.isEmpty())
        return;
    // The filter is passed as its place among the entries separated by ;;, or as -1 if it matches
    // none of them.
    const QString file = QString::fromStdString(
        ExportFormat::completeName(chosen.toStdString(), int(filters.split(";;").indexOf(filter))));
    settings.setValue(QLatin1String(SavePathKey), QFileInfo(file).absolutePath());
    _outputFile = file;
    _outputChosen = true;
    _outputLabel->setText(file);
}

// Takes the title from the label, so setProduction must set that first. With no saved folder the
// bare name is used, a relative path that resolves against the working folder.
void Selector::_proposeOutput()
{
    if (_outputChosen)
        return;
    const QString name = videoFileName(_productionLabel->text());
    const QString folder = QSettings().value(QLatin1String(SavePathKey)).toString();
    _outputFile = folder.isEmpty() ? name : QDir(folder).filePath(name);
    _outputLabel->setText(_outputFile);
}

// Opens the dialog in the folder around a production, not inside it, so that its neighbours can be
// picked. It tries the current production first, then the remembered one, then the home folder.
QString Selector::_productionDialogFolder() const
{
    // The program's own production lies in its resource folder, beside the build.
    if (_production != Production::installed().folder() && isFolder(_production.parent_path()))
        return pathText(_production.parent_path());
    const QString remembered = QSettings().value(QLatin1String(ProductionPathKey)).toString();
    if (!remembered.isEmpty() && isFolder(pathOf(remembered).parent_path()))
        return pathText(pathOf(remembered).parent_path());
    // A folder that is not there would leave the dialog in the working folder.
    return QDir::homePath();
}

// Neither asks for the production's problem nor saves the folder: openProduction does both before
// it calls this, so a production set from elsewhere is not remembered for the next run.
void Selector::setProduction(const std::filesystem::path &folder)
{
    const Production production(folder);
    _production = production.folder();
    _productionLabel->setText(QString::fromStdString(production.title()));
    _productionLabel->setToolTip(pathText(_production));
    _proposeOutput();
}

void Selector::openProduction()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Open production…"), _productionDialogFolder());
    if (chosen.isEmpty())
        return;
    const Production production(pathOf(chosen));
    // Checked before anything is stored, so a refused folder leaves both the current and the
    // remembered production untouched.
    if (const std::string problem = production.problem(); !problem.empty()) {
        QMessageBox::warning(this, QStringLiteral("Morvelin"), QString::fromStdString(problem));
        return;
    }
    QSettings().setValue(QLatin1String(ProductionPathKey), pathText(production.folder()));
    setProduction(production.folder());
}

// Gathers the widgets' state into the record. The editor is absent unless this machine or a valid
// host is chosen. The host is parsed only in Debug, so that a half-typed address cannot keep
// Release or Video from starting; in Debug a bad one shows the warning and nothing is emitted.
void Selector::_emitStart()
{
    std::optional<SyncEditorAddress> editor;
    if (_syncEditorComboBox->currentIndex() == ThisMachine)
        editor = SyncEditorAddress();
    if (_syncEditorComboBox->currentIndex() == OtherHost && _debugRadioButton->isChecked()) {
        const QString text = _syncEditorHostEdit->text().trimmed();
        editor = SyncEditorAddress::parse(text);
        if (!editor) {
            QMessageBox::warning(this, QStringLiteral("Morvelin"),
                                 tr("The sync editor's address \"%1\" is not a host or host:port, such as "
                                    "studio:1338.")
                                     .arg(text));
            _syncEditorHostEdit->setFocus();
            return;
        }
    }
    // The item's data holds the pair itself, so the text is not parsed back. The checked id
    // converts straight to a PlayerType because the buttons were added to the group under those
    // values.
    const auto resolution = _resolutionComboBox->currentData().value<Information::Resolution>();
    emit startPressed(Information(resolution, _windowedCheckbox->isChecked(), _muteCheckbox->isChecked(),
                                  _loopCheckbox->isChecked(), PlayerType(_group->checkedId()),
                                  _superSamplingComboBox->currentData().toInt(), _outputFile, _production,
                                  _renderScaleComboBox->currentData().toInt(), editor));
}

// Escape arrives here. Going through close gives it the same close event as the window's own
// button, so stopped is emitted either way.
void Selector::reject()
{
    close();
}

// A close called from code counts as well, so a caller that only wants the dialog out of sight has
// to hide it.
void Selector::closeEvent(QCloseEvent *event)
{
    // QDialog's own handler would call reject(), which comes back here.
    emit stopped();
    event->accept();
}
