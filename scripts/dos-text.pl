#!/usr/bin/perl
# Writes a Markdown file as plain text for MS-DOS: ASCII only, no line wider than 79
# columns, LF line ends (the release archive turns them into CR LF).
#
#   perl scripts/dos-text.pl README.md > README.TXT
#
# Headings are underlined, paragraphs and list items filled to the width, table rows
# become items ("first cell: the other cells"), code blocks keep their lines (one too wide
# is folded, the rest indented further), code spans and links lose their marks, and a
# character beyond ASCII is written as its code point, U+XXXX.
use strict;
use warnings;

my $width = 79;

binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT;
my @lines = <>;
chomp @lines;

my @out;

# A character beyond ASCII as its code point.
sub ascii {
  my ($text) = @_;
  $text =~ s/([^\x00-\x7F])/sprintf('U+%04X', ord $1)/ge;
  return $text;
}

# The inline marks of Markdown dropped: code spans (whose text stays as it is), links.
sub plain {
  my ($text) = @_;
  my @parts = split /(`[^`]*`)/, $text;
  foreach my $part (@parts) {
    if ($part =~ /^`(.*)`$/s) {
      $part = $1;
    } else {
      $part =~ s/\[([^\]]*)\]\(([^)]*)\)/$1 ($2)/g;
    }
  }
  return ascii(join '', @parts);
}

# `text` filled to the width, the first line after `first`, the others after `rest`.
sub fill {
  my ($text, $first, $rest) = @_;
  my @words = split ' ', $text;
  my $line = $first;
  my $empty = 1;
  foreach my $word (@words) {
    # A word wider than a whole line is cut into pieces that fit.
    while (length($rest) + length($word) > $width) {
      my $room = $width - length($line) - ($empty ? 0 : 1);
      if ($room < 1) {
        push @out, $line;
        $line = $rest;
        $empty = 1;
        next;
      }
      $line .= ($empty ? '' : ' ') . substr($word, 0, $room);
      $word = substr($word, $room);
      push @out, $line;
      $line = $rest;
      $empty = 1;
    }
    if (!$empty && length($line) + 1 + length($word) > $width) {
      push @out, $line;
      $line = $rest;
      $empty = 1;
    }
    $line .= ($empty ? '' : ' ') . $word;
    $empty = 0;
  }
  push @out, $line unless $empty;
}

# A code line at `indent`, folded where it is too wide.
sub code {
  my ($text, $indent) = @_;
  $text = ascii($text);
  $text =~ s/\s+$//;
  my $line = $indent . $text;
  my $more = $indent . '      ';
  while (length($line) > $width) {
    my $cut = rindex($line, ' ', $width);
    $cut = $width if $cut <= length($more);
    push @out, substr($line, 0, $cut);
    my $rest = substr($line, $cut);
    $rest =~ s/^ +//;
    $line = $more . $rest;
  }
  push @out, $line;
}

# The cells of a table row.
sub cells {
  my ($row) = @_;
  $row =~ s/^\s*\|//;
  $row =~ s/\|\s*$//;
  return map { my $c = $_; $c =~ s/^\s+|\s+$//g; $c } split /\|/, $row;
}

my $i = 0;
my $blank = 1;  # whether the last thing written ends with an empty line
sub gap { push @out, '' unless $blank; $blank = 1; }

while ($i < @lines) {
  my $line = $lines[$i];
  if ($line =~ /^\s*$/) {
    $i++;
    next;
  }
  if ($line =~ /^(#+)\s+(.*)$/) {
    my $title = plain($2);
    gap();
    my $rule = length($1) == 1 ? '=' : '-';
    push @out, $title, $rule x length($title);
    push @out, '';
    $blank = 1;
    $i++;
    next;
  }
  if ($line =~ /^(\s*)```/) {
    my $fence = length $1;
    my $indent = ' ' x ($fence + 4);
    gap();
    $i++;
    while ($i < @lines && $lines[$i] !~ /^\s*```/) {
      my $text = $lines[$i];
      $text =~ s/^ {0,$fence}//;
      code($text, $indent);
      $i++;
    }
    $i++;
    push @out, '';
    $blank = 1;
    next;
  }
  if ($line =~ /^\s*\|/) {
    gap();
    my @rows;
    while ($i < @lines && $lines[$i] =~ /^\s*\|/) {
      push @rows, $lines[$i];
      $i++;
    }
    # The header row and the row of dashes under it are left out.
    splice @rows, 0, 2 if @rows >= 2 && $rows[1] =~ /^\s*\|[\s:|-]+$/;
    foreach my $row (@rows) {
      my ($head, @rest) = cells($row);
      fill(plain($head) . (@rest ? ': ' . plain(join '; ', @rest) : ''), '  ', '      ');
    }
    push @out, '';
    $blank = 1;
    next;
  }
  # A list item or a paragraph: its lines up to an empty line, a fence, a heading, a table
  # or the next item.
  my ($first, $rest, $text);
  if ($line =~ /^(\s*)([-*]|\d+\.)\s+(.*)$/) {
    $first = $1 . $2 . ' ';
    $rest = ' ' x length $first;
    $text = $3;
  } else {
    $line =~ /^(\s*)(.*)$/;
    $first = $rest = $1;
    $text = $2;
    gap();
  }
  $i++;
  while ($i < @lines && $lines[$i] !~ /^\s*$/ && $lines[$i] !~ /^\s*```/ &&
         $lines[$i] !~ /^#/ && $lines[$i] !~ /^\s*\|/ &&
         $lines[$i] !~ /^\s*([-*]|\d+\.)\s+/) {
    (my $more = $lines[$i]) =~ s/^\s+//;
    $text .= ' ' . $more;
    $i++;
  }
  fill(plain($text), $first, $rest);
  $blank = 0;
  # An empty line after a paragraph, or after the last item of a list.
  if ($i >= @lines || $lines[$i] =~ /^\s*$/) {
    push @out, '';
    $blank = 1;
  }
}

pop @out while @out && $out[-1] eq '';
print "$_\n" foreach @out;
