#pragma once
// The class-model window: edits the class settings of teacher.ini, saves the
// whole file as a class model (.DAT) and imports one over it. Opened modally
// by the main window, filled from the values read at start-up. Every box goes
// through the given Dialogs (not owned). Changes take effect at the next start.
#include "ClassModel.h"

#include <QDialog>
#include <array>

class Dialogs;
class QLineEdit;
class QGroupBox;
class QRadioButton;
class QPushButton;

class TBanJif : public QDialog {
    Q_OBJECT
public:
    TBanJif(const ClassModel& model, QString iniPath, Dialogs& dialogs, QWidget* parent = nullptr);

    QLineEdit* edit(int n) const { return edits_[size_t(n - 1)]; } // Edit1..Edit12
    // RadioGroup1's item index: 0 fixed, 1 dynamic addresses.
    int ipItemIndex() const;
    void setIpItemIndex(int index);

public slots:
    void BitBtn1Click(); // "确定": save
    void BitBtn2Click(); // "关闭"
    void BitBtn3Click(); // "另存": save teacher.ini as a class model
    void BitBtn4Click(); // "导入": import a class model over teacher.ini

private:
    void save();
    QString iniPath_;
    Dialogs& dialogs_;
    std::array<QLineEdit*, 12> edits_{};
    QGroupBox* radioGroup_ = nullptr;
    std::array<QRadioButton*, 2> radios_{};
};
