// The QApplication every winsys test runs in (offscreen), plus small helpers for waiting.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

// Created before the first test and destroyed after the last one.
QApplication& TestApp();

// Runs the event loop until done() holds or the time (ms) runs out; returns done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000);
