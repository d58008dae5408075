// Fixture of the layering check: the lowest storage layer.
#pragma once
