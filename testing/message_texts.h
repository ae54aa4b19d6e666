// SPDX-License-Identifier: Apache-2.0
// The texts of the message file shipped beside the programs (UTF-8, as its
// source holds them), for tests that check what a program shows.
#pragma once

inline constexpr char kEnglishStatus0[] = "The print job could not be sent.";
inline constexpr char kEnglishStatus1[] =
    "The print job could not be started: too few arguments, or the spool file was not found.";
inline constexpr char kEnglishStatus2[] = "The spool file cannot be opened.";
inline constexpr char kEnglishStatus3[] = "The spool file cannot be read or deleted.";
inline constexpr char kEnglishStatus6[] =
    "The spool file is damaged: its print data is not in the expected format.";
inline constexpr char kEnglishStatus10[] =
    "The printer cannot be opened, or the print data could not be written to it.";
inline constexpr char kEnglishStatus11[] =
    "The print document cannot be started, or the print data could not be written to it.";
inline constexpr char kJapaneseStatus1[] =
    "印刷ジョブを開始できません。引数が不足しているか、スプールファイルが見つかりません。";
inline constexpr char kJapaneseStatus2[] = "スプールファイルを開けません。";
inline constexpr char kJapaneseStatus3[] = "スプールファイルを読み込めないか、削除できません。";
inline constexpr char kJapaneseStatus10[] =
    "プリンタを開けないか、プリンタへの書き込みに失敗しました。";
