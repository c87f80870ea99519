// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window stand-in for the test run: records every call the engine makes, in order, as one
// readable line each, and keeps the latest state of each field.

#include "core/run/TestRunView.h"

#include <cstdio>
#include <string>
#include <vector>

// Each override stores its arguments in a public field and then appends a line to Events, so a
// test can check either the final state or the sequence of calls. Text fields keep the last value
// set, while Messages, Log and Slices accumulate. Events is the one place that shows order across
// different kinds of call, and nothing here removes entries from it.
class TRecordingView : public ITestRunView {
public:
    std::vector<std::string> Events;
    std::vector<std::string> Messages;
    std::string TestName, Hint, Total, CurrentNumber, Question, Answers[4], WrongList;
    std::vector<std::string> Log;
    struct TSlice {
        double Value;
        std::string Label;
        TColorRgb Color;
    };
    std::vector<TSlice> Slices;
    // Both flags only go from false to true here, so a repeated call shows up only in Events.
    bool TestingHidden = false;
    bool ResultShown = false;

    void SetTestName(const std::string& name, const std::string& hint) override {
        TestName = name;
        Hint = hint;
        Events.push_back("name " + name + " | " + hint);
    }
    void SetTotal(const std::string& text) override {
        Total = text;
        Events.push_back("total " + text);
    }
    void SetCurrentNumber(const std::string& text) override {
        CurrentNumber = text;
        Events.push_back("number " + text);
    }
    void SetQuestion(const std::string& text) override {
        Question = text;
        Events.push_back("question " + text);
    }
    void SetAnswer(int k, const std::string& text) override {
        // k counts from 1 and must be 1 to 4, as nothing checks it: k = 1 fills Answers[0].
        Answers[k - 1] = text;
        Events.push_back("answer" + std::to_string(k) + " " + text);
    }
    void HideTestingWindow() override {
        TestingHidden = true;
        Events.push_back("hide testing");
    }
    void ShowResultWindow() override {
        ResultShown = true;
        Events.push_back("show result");
    }
    void SetWrongList(const std::string& text) override {
        WrongList = text;
        // The brackets keep an empty text visible, as "wrong list []".
        Events.push_back("wrong list [" + text + "]");
    }
    void AppendLogLine(const std::string& line) override {
        Log.push_back(line);
        Events.push_back("log [" + line + "]");
    }
    void ClearChart() override {
        // Slices then holds just the chart drawn since the last clear; earlier slices survive in
        // Events.
        Slices.clear();
        Events.push_back("chart clear");
    }
    void AddChartSlice(double value, const std::string& label, TColorRgb color) override {
        Slices.push_back({value, label, color});
        char text[64];
        // Value 2.5, label "ok" and color 0xFF give "slice 2.5 ok #0000FF". The event is cut at 63
        // characters and %g rounds to six significant digits, so exact values and long labels must
        // be read from Slices.
        std::snprintf(text, sizeof text, "slice %g %s #%06X", value, label.c_str(), color);
        Events.push_back(text);
    }
    void SetTimeOutLine(const std::string& line) override {
        TimeOutLine = line;
        Events.push_back("time out [" + line + "]");
    }
    std::string TimeOutLine;
    void ShowMessage(const std::string& text) override {
        Messages.push_back(text);
        Events.push_back("message " + text);
    }
};
