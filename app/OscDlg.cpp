/*
 * Shows the OSC settings taken from the input and keeps a copy of them for Cancel. OK builds
 * settings from the widgets and applies them to the input. If applying fails, the reason is shown
 * in red, the port is selected and the dialog stays open; the settings are saved only after
 * applying succeeds. Cancel applies the copy again whenever the input no longer matches it.
 */
#include "OscDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Messages.h"

OscDlg::OscDlg(OscInput& input, StatusNotices& notices, QWidget* parent)
    : QDialog(parent), input_(input), notices_(notices), before_(input.Settings()) {
    setWindowTitle(QStringLiteral("OSC"));
    const OscSettings& settings = input.Settings();
    auto* layout = new QVBoxLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("&Activer OSC"), this);
    enabled_->setChecked(settings.enabled);
    layout->addWidget(enabled_);

    auto* form = new QFormLayout;
    port_ = new QSpinBox(this);
    port_->setRange(OscSettings::MIN_PORT, OscSettings::MAX_PORT);
    port_->setValue(settings.port);
    form->addRow(QStringLiteral("&Port UDP :"), port_);
    layout->addLayout(form);
    network_ = new QCheckBox(QStringLiteral("Écouter sur le &réseau"), this);
    network_->setChecked(settings.network);
    network_->setToolTip(QStringLiteral(
        "Coché, les autres machines du réseau peuvent envoyer des messages ; sinon seuls les "
        "programmes de cette machine le peuvent"));
    layout->addWidget(network_);

    auto* addresses = new QLabel(
        QStringLiteral("Adresses reçues :\n"
                       "/vandrel/map/K/N f : le nombre N (a à f, ou p en %) de la "
                       "transformation AK\n"
                       "/vandrel/preset i : charge le préréglage i (0 à 127)\n"
                       "/vandrel/morph f : la durée de la transition vers un préréglage, "
                       "en secondes"),
        this);
    addresses->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(addresses);

    problem_ = new QLabel(this);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000;"));
    problem_->hide();
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &OscDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(enabled_, &QCheckBox::toggled, this, &OscDlg::UpdateEnabled);
    // Called once here so the port and network boxes start greyed when OSC is off.
    UpdateEnabled();
}

void OscDlg::UpdateEnabled() {
    port_->setEnabled(enabled_->isChecked());
    network_->setEnabled(enabled_->isChecked());
}

void OscDlg::accept() {
    OscSettings chosen;
    chosen.enabled = enabled_->isChecked();
    chosen.port = port_->value();
    chosen.network = network_->isChecked();
    // An empty reason means the input took the settings.
    const QString reason = input_.Apply(chosen);
    if (!reason.isEmpty()) {
        problem_->setText(reason);
        problem_->show();
        port_->setFocus();
        port_->selectAll();
        return;
    }
    // Saving only after success means the settings never keep a port that could not be opened.
    SaveOscSettings(chosen);
    QDialog::accept();
}

void OscDlg::reject() {
    // The listening check catches input whose settings equal `before_` but which is not listening
    // as they say, for example enabled on a port that failed. Since the dialog is closing, a
    // failure to restore can only be reported through the status bar.
    if (!(input_.Settings() == before_) || input_.Listening() != before_.enabled) {
        const QString reason = input_.Apply(before_);
        if (!reason.isEmpty()) {
            notices_.Show(reason);
        }
    }
    QDialog::reject();
}
