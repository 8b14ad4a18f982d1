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
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include <algorithm>

namespace {

const char *const PreferredResolution = "1920x1080";
const char *const SavePathKey = "save_path";
const char *const ProductionPathKey = "production_path";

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
    return Production::current().folder();
}

} // namespace

const std::vector<Information::Resolution> Selector::ExportSizes = {{3840, 2160}, {2560, 1440}, {1920, 1080},
                                                                    {1280, 720}};

Selector::Selector(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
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

    setProduction(initialProduction());
    connect(_openProductionButton, &QPushButton::clicked, this, &Selector::openProduction);

    // The form's text is the output file until the user chooses one.
    _outputFile = _outputLabel->text();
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
    connect(_group, &QButtonGroup::buttonToggled, this, &Selector::agendaChanged);
    // The form leaves every mode unchecked, so this toggle puts the widgets into Release's state.
    _compoRadioButton->setChecked(true);
    // The focus starts on the modes. The production's button comes first in the tab order,
    // and a dialog whose first widget is a push button would hand it to Start instead.
    _compoRadioButton->setFocus();

    connect(_changeOutputButton, &QPushButton::clicked, this, &Selector::changeOutput);

    _startButton->setIcon(QApplication::windowIcon());
    connect(_startButton, &QPushButton::clicked, this, &Selector::_emitStart);
}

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

std::vector<Information::Resolution> Selector::videoSizes(const std::vector<Information::Resolution> &displaySizes)
{
    std::vector<Information::Resolution> sizes;
    for (const auto &size : displaySizes)
        if (size.first % 2 == 0 && size.second % 2 == 0)
            sizes.push_back(size);
    sizes.insert(sizes.end(), ExportSizes.begin(), ExportSizes.end());
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a > b; });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

void Selector::_readDisplaySizes()
{
    // A display SDL cannot describe leaves the list empty; the launcher still opens.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return;
    std::vector<SDL_DisplayMode> modes;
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
    const QString previous = _resolutionComboBox->currentText();
    _resolutionComboBox->clear();
    for (const auto &size : sizes)
        _resolutionComboBox->addItem(sizeText(size), QVariant::fromValue(size));
    const int kept = _resolutionComboBox->findText(previous);
    if (kept >= 0)
        _resolutionComboBox->setCurrentIndex(kept);
    _selectPreferredResolution();
    // Without a resolution there is nothing to start.
    _startButton->setEnabled(_resolutionComboBox->count() > 0);
}

void Selector::_selectPreferredResolution()
{
    const int preferred = _resolutionComboBox->findText(QLatin1String(PreferredResolution));
    if (preferred >= 0)
        _resolutionComboBox->setCurrentIndex(preferred);
}

void Selector::agendaChanged(QAbstractButton *button, bool checked)
{
    if (button == _videoRadioButton) {
        _outputLabel->setEnabled(checked);
        _videoNameLabel->setEnabled(checked);
        _changeOutputButton->setEnabled(checked);
        // Leaving Video takes its export sizes away; entering it offers them.
        _fillResolutions(checked ? videoSizes(_displaySizes) : _displaySizes);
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
        if (checked) {
            _superSamplingComboBox->setCurrentIndex(0);
            _selectPreferredResolution();
            _windowedCheckbox->setChecked(false);
            _muteCheckbox->setChecked(false);
            _loopCheckbox->setChecked(false);
        }
    }
    // Debug has no state of its own: unchecking the previous mode leaves the right one.
}

void Selector::changeOutput()
{
    QSettings settings;
    const QString directory = settings.value(QLatin1String(SavePathKey), QDir::homePath()).toString();
    const QString filters = QString::fromStdString(ExportFormat::fileDialogFilters());
    QString filter;
    const QString chosen = QFileDialog::getSaveFileName(nullptr, tr("Render video to..."), directory, filters, &filter);
    if (chosen.isEmpty())
        return;
    const QString file = QString::fromStdString(
        ExportFormat::completeName(chosen.toStdString(), int(filters.split(";;").indexOf(filter))));
    settings.setValue(QLatin1String(SavePathKey), QFileInfo(file).absolutePath());
    _outputFile = file;
    _outputLabel->setText(file);
}

void Selector::setProduction(const std::filesystem::path &folder)
{
    const Production production(folder);
    _production = production.folder();
    _productionLabel->setText(QString::fromStdString(production.title()));
    _productionLabel->setToolTip(pathText(_production));
}

void Selector::openProduction()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Open production…"), pathText(_production.parent_path()));
    if (chosen.isEmpty())
        return;
    const Production production(pathOf(chosen));
    if (const std::string problem = production.problem(); !problem.empty()) {
        QMessageBox::warning(this, QStringLiteral("Morvelin"), QString::fromStdString(problem));
        return;
    }
    QSettings().setValue(QLatin1String(ProductionPathKey), pathText(production.folder()));
    setProduction(production.folder());
}

void Selector::_emitStart()
{
    const auto resolution = _resolutionComboBox->currentData().value<Information::Resolution>();
    emit startPressed(Information(resolution, _windowedCheckbox->isChecked(), _muteCheckbox->isChecked(),
                                  _loopCheckbox->isChecked(), PlayerType(_group->checkedId()),
                                  _superSamplingComboBox->currentData().toInt(), _outputFile, _production));
}

void Selector::reject()
{
    close();
}

void Selector::closeEvent(QCloseEvent *event)
{
    // QDialog's own handler would call reject(), which comes back here.
    emit stopped();
    event->accept();
}
