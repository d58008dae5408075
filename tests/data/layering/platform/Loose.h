// Fixture of the layering check: a header in a folder without a rank.
#pragma once
