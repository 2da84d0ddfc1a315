#pragma once

#include <optional>
#include <vector>

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "ui/design/Brand.hpp"
#include "ui/design/Buttons.hpp"
#include "ui/design/CardSurface.hpp"
#include "ui/design/Stepper.hpp"
#include "ui/design/ToggleSwitch.hpp"

class QBoxLayout;
class QVBoxLayout;

namespace tallyglass {

class TextView;

// The building blocks every settings page is made of: a scrolling grouped form
// of titled sections, each a card of rows split by hairlines, and the rows that
// several pages share.

inline constexpr int settingsPageMargin = 28;
inline constexpr int settingsRowHorizontalPadding = 14;
inline constexpr int settingsRowVerticalPadding = 9;

// The spinner-with-caption label: a spinner, then the caption.
class SpinnerCaption : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerCaption(const QString& caption, QWidget* parent = nullptr);
    [[nodiscard]] TextView* captionView() const { return m_caption; }

private:
    TextView* m_caption;
};

// A settings action in the secondary capsule style. While the work it started
// runs it shows the spinner with a caption in place of its title and cannot be
// pressed. A destructive one (setDestructive) reads in the danger colour.
class SettingsButton : public StyledButton {
    Q_OBJECT
public:
    explicit SettingsButton(const QString& title, QWidget* parent = nullptr);

    void setBusy(bool busy, const QString& caption = {});
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] SpinnerCaption* busyLabel() const { return m_busyLabel; }
    // What the button reads now: its title, or the caption while busy.
    [[nodiscard]] QString shownText() const;

protected:
    [[nodiscard]] QSizeF labelSize() const override;

private:
    QString m_title;
    bool m_busy = false;
    SpinnerCaption* m_busyLabel = nullptr;
};

// One titled group of a form: the header above, a card of rows split by thin
// rules, the footer below. Hidden rows take no room and no rule.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    // No header when `header` is empty.
    explicit SettingsSection(const QString& header = {}, QWidget* parent = nullptr);

    // Adds `content` as the next row, inset to the row padding; returns the row,
    // which is what to hide or show.
    QWidget* addRow(QWidget* content);
    // A row whose content sets its own insets (a wide embedded view).
    QWidget* addRow(QWidget* content, QMargins insets);
    void setFooter(const QString& footer);

    [[nodiscard]] TextView* headerView() const { return m_header; }
    [[nodiscard]] TextView* footerView() const { return m_footer; }
    [[nodiscard]] CardSurface* card() const { return m_card; }
    [[nodiscard]] const std::vector<QWidget*>& rows() const { return m_rows; }

private:
    TextView* m_header = nullptr;
    TextView* m_footer = nullptr;
    CardSurface* m_card;
    std::vector<QWidget*> m_rows;
};

// The grouped form of a page: sections stacked in a scrolling column with the
// page's side margins. The column scrolls; the page title above it does not.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // Appends a section (or any block) at the end of the column.
    void addSection(QWidget* section);
    [[nodiscard]] const std::vector<QWidget*>& sections() const { return m_sections; }
    // Scrolls so that `target` (inside the form) starts the visible area as the
    // first section starts an unscrolled page, with room added below the
    // content where it is too short to scroll that far.
    void scrollToTop(QWidget* target);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int scrollTargetOffset() const;
    void keepRoomBelowScrollTarget();

    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    std::vector<QWidget*> m_sections;
    QPointer<QWidget> m_scrollTarget;
};

// A labelled row: the label at the leading edge, the content at the trailing edge.
class LabeledRow : public QWidget {
    Q_OBJECT
public:
    LabeledRow(const QString& label, QWidget* content, QWidget* parent = nullptr);
    [[nodiscard]] TextView* labelView() const { return m_label; }
    [[nodiscard]] QWidget* content() const { return m_content; }

private:
    TextView* m_label;
    QWidget* m_content;
};

// The labelled stepper row: the title, then the value text in secondary
// monospaced digits and the stepper, whose spoken name is a sentence with the
// value in it.
class StepperRow : public QWidget {
    Q_OBJECT
public:
    StepperRow(const QString& title, double minimum, double maximum, double step, QWidget* parent = nullptr);
    // Shows `value` with its text and spoken sentence; does not report.
    void setDisplayedValue(double value, const QString& valueText, const QString& spokenLabel);
    [[nodiscard]] Stepper* stepper() const { return m_stepper; }
    [[nodiscard]] TextView* valueView() const { return m_value; }

private:
    TextView* m_value;
    Stepper* m_stepper;
};

// A read-only row: label and a one-line value in the secondary colour.
class SettingsStatusRow : public LabeledRow {
    Q_OBJECT
public:
    SettingsStatusRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& value);
    [[nodiscard]] TextView* valueView() const { return m_value; }

private:
    TextView* m_value;
};

// A row of a title with a description under it and one trailing button.
class ActionRow : public QWidget {
    Q_OBJECT
public:
    ActionRow(const QString& title, const QString& description, SettingsButton* button, QWidget* parent = nullptr);
    void setDescription(const QString& description);
    [[nodiscard]] TextView* titleView() const { return m_title; }
    [[nodiscard]] TextView* descriptionView() const { return m_description; }
    [[nodiscard]] SettingsButton* button() const { return m_button; }

private:
    TextView* m_title;
    TextView* m_description;
    SettingsButton* m_button;
};

// A caption in the secondary colour that wraps, for notes inside a row.
[[nodiscard]] TextView* makeSettingsNote(const QString& text, QWidget* parent = nullptr);
// A symbol and a wrapping caption in one colour, for warnings under the rows.
class SettingsNoticeLabel : public QWidget {
    Q_OBJECT
public:
    SettingsNoticeLabel(const QString& systemImage, const QString& text, AdaptiveColor color,
                        QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] TextView* textView() const { return m_text; }

private:
    TextView* m_text;
};

}  // namespace tallyglass
