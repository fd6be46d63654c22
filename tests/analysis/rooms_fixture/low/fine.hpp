// The lowest room includes nothing of the analysis.
